/*
 * Lists a folder through the Win32 find calls and hands each entry to a callback, depth first when
 * recursive. WalkFolder starts Walk at depth 1, and a false from the callback passes up through
 * all levels and ends the walk.
 */
#include "cef/uninstall/folder_walk.h"

#include "platform/os/fileapi.h"
#include "platform/os/file_info.h"

namespace {

bool Walk(const std::u16string& folder, bool recursive, int depth, const std::function<bool(const WalkEntry&)>& visit) {
  WIN32_FIND_DATAW data{};
  std::u16string pattern = folder + u"\\*";
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return true;
  bool go_on = true;
  do {
    std::u16string name = data.cFileName;
    // In a do-while loop, continue still evaluates the condition, so the search moves on to the
    // next entry.
    if (name == u"." || name == u"..") continue;
    WalkEntry entry;
    entry.path = folder + u"\\" + name;
    entry.depth = depth;
    const bool link = data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    const bool is_folder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    entry.regular_file = !link && !is_folder;
    entry.folder = !link && is_folder;
    // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes.
    entry.size = entry.regular_file ? (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow : 0;
    if (!visit(entry)) {
      go_on = false;
      break;
    }
    // Only real folders are entered, so a link pointing back up the tree cannot make the walk
    // endless.
    if (recursive && entry.folder && !Walk(entry.path, true, depth + 1, visit)) {
      go_on = false;
      break;
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return go_on;
}

}  // namespace

bool WalkFolder(const std::u16string& folder, bool recursive, const std::function<bool(const WalkEntry&)>& visit) {
  return Walk(folder, recursive, 1, visit);
}
