// A folder's entries in NTFS order, for every enumeration call (FindFirstFileW
// and the C runtime's _findfirst): "." and ".." first (not at a drive root),
// then the names sorted by their upper-case form, so that runs repeat.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/file_info.h"

namespace os {

struct FolderEntry {
  std::u16string name;
  FileInfo info;
};

// The entries of `pattern`'s folder whose names match its last element
// ("*" and "?" wildcards, ignoring case; "*.*" matches every name). Nothing,
// with the last error set, when the folder is missing or cannot be read (3 or
// 5) or when nothing matches (2).
std::optional<std::vector<FolderEntry>> ListMatching(std::u16string_view pattern);

bool MatchesPattern(std::u16string_view name, std::u16string_view pattern);

}  // namespace os
