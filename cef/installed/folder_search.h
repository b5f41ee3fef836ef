// File searches of the main-file finder: a file by name under a folder, a
// shell link by name under a link root, and a link's target.
//
// Walks never enter folder links (so a link loop cannot trap them and no
// folder is visited twice), stop at kMaxSearchDepth folder levels and after
// kMaxSearchEntries entries: an install location of "C:\" ends in bounded time.
#pragma once

#include <cstddef>
#include <string>

inline constexpr int kMaxSearchDepth = 16;
inline constexpr std::size_t kMaxSearchEntries = 200000;

// The first regular file named exactly `file_name` (letter case included)
// anywhere under `folder`, depth first; `path` gets its full path.
bool FindFileInFolder(const std::u16string& folder, const std::u16string& file_name, std::u16string& path);

// Walks `folder`'s tree (pre-order) for the first regular file named exactly
// `link_name` and sets `target` to that link's target (possibly empty).
// `target` is left alone for an empty name, a folder that cannot be searched,
// or when no such file exists.
void FindShortcutTarget(const std::u16string& folder, const std::u16string& link_name, std::u16string& target);

// The target path of a shell link file; empty on any failure. When nothing
// exists at that path, its first " (x86)" is removed.
std::u16string ResolveShortcut(const std::u16string& link_path);

// The path exists and is a folder after following links.
bool IsSearchableFolder(const std::u16string& folder);
