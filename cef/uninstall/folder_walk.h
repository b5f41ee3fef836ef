// Walking a folder's entries the way the leftover rules see them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// One entry met by a folder walk.
struct WalkEntry {
  std::u16string path;  // Windows path, '\' separators
  int depth = 0;        // 1 for the folder's own entries
  bool regular_file = false;
  bool folder = false;  // a real folder, not a link to one
  std::uint64_t size = 0;
};

// Walks a folder's entries (and, when `recursive`, the tree below it, in
// walk order: an entry, then what lies inside it). Links are listed but never
// entered; a folder that cannot be listed gives nothing. `visit` returns
// false to end the walk; the result is false when it did.
bool WalkFolder(const std::u16string& folder, bool recursive, const std::function<bool(const WalkEntry&)>& visit);
