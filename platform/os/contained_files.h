// Files and folders reached without following links: the walk starts at the
// drive root (C:\ is the prefix folder as the setting names it, Z:\ is the
// host's /) and opens every element below it without following a link, so a
// link or a junction anywhere on the way stops the walk instead of leading
// elsewhere. For code that deletes what a rule file describes: a path is
// deleted only while it still lies inside the folder it was found in, and the
// element deleted last is examined through the same opened folders, so a
// folder swapped for a link between a scan and the deletion is not followed.
#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/win_types.h"

namespace os {

// Lexical form of an absolute Windows path: '\' separators, no empty, "." or
// trailing elements, ".." taken back. Empty for a relative path, a device
// path or a ".." above the drive root.
std::u16string NormalizeAbsolutePath(std::u16string_view windows_path);

// True when `path` is `folder` or lies below it (both normalised, compared
// ignoring case).
bool PathInsideFolder(std::u16string_view folder, std::u16string_view path);

// True when the path names a folder and none of its elements below the drive
// root is a link (a symbolic link or a junction).
bool IsFolderWithoutLinks(std::u16string_view windows_path);

enum class ContainedDeleteResult {
  kDeleted,   // gone (a folder: the folder itself could be removed)
  kPartial,   // a folder whose content could not all be removed (read-only files stay)
  kMissing,   // nothing at that path any more
  kRefused,   // outside the folder, reached through a link, or neither file nor folder
  kFailed,    // the file or the empty folder could not be removed
};

// Deletes `path`, which must be `folder` itself or lie inside it. Every
// element from the drive root down is opened without following links; a link
// on the way, or a link where the path was, refuses. A regular file is removed
// as a name of its folder, whatever its own mode: the file itself is never
// changed, since a hard link shares it with names elsewhere. A folder is
// emptied first: its files and the links inside it are removed (links as
// links, never entered), read-only files inside it stay (as Windows refuses to
// delete them), sub-folders are emptied the same way; then the folder itself
// is removed when it is empty.
ContainedDeleteResult DeleteInsideFolder(std::u16string_view folder, std::u16string_view path);

// What identifies a file or folder whatever path reaches it (the volume and
// the file index, as GetFileInformationByHandle reports them).
struct FileIdentity {
  unsigned long long volume = 0;
  unsigned long long index = 0;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of what the path names, links resolved, followed by the
// identity of every folder above it up to the host's root (Z:\). Empty when
// the path names nothing.
std::vector<FileIdentity> IdentityChain(std::u16string_view windows_path);

}  // namespace os
