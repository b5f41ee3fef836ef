/*
 * Looks for a file by exact name in a folder tree and reads where a shell link points.
 * FindFileInFolder and FindShortcutTarget both start SearchFolder at depth 0 with a fresh Walk,
 * passed by reference through the recursion so that the entry limit covers the whole tree. The
 * shortcut search hands the link it found to ResolveShortcut, which asks the COM shell link object
 * for the target.
 */
#include "cef/installed/folder_search.h"

#include <optional>
#include <vector>

#include "platform/os/file_checks.h"
#include "platform/os/folder_listing.h"
#include "platform/os/paths.h"
#include "platform/os/shell_link.h"

namespace {

struct Walk {
  std::size_t entries_left = kMaxSearchEntries;
};

// Adds a separator only where none ends the folder: "C:\" and "a" give "C:\a", "C:\b" and "a" give
// "C:\b\a".
std::u16string Child(const std::u16string& folder, const std::u16string& name) {
  if (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) return folder + name;
  return folder + u"\\" + name;
}

// The folder's own entries without "." and ".."; nothing when it cannot be read.
std::optional<std::vector<os::FolderEntry>> Entries(const std::u16string& folder) {
  auto listed = os::ListMatching(Child(folder, u"*"));
  if (!listed) return std::nullopt;
  std::vector<os::FolderEntry> entries;
  for (os::FolderEntry& entry : *listed)
    if (entry.name != u"." && entry.name != u"..") entries.push_back(std::move(entry));
  return entries;
}

bool IsFolderEntry(const os::FolderEntry& entry) { return (entry.info.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool IsFolderLink(const os::FolderEntry& entry) {
  return IsFolderEntry(entry) && (entry.info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Depth first: a sub-folder is searched as soon as it is met.
bool SearchFolder(const std::u16string& folder, const std::u16string& name, int depth, Walk& walk,
                  std::u16string& found) {
  auto entries = Entries(folder);
  if (!entries) return false;
  for (const os::FolderEntry& entry : *entries) {
    // Once the budget is spent this level gives up, and callers further up stop at their next
    // entry for the same reason.
    if (walk.entries_left == 0) return false;
    --walk.entries_left;
    std::u16string path = Child(folder, entry.name);
    if (IsFolderEntry(entry)) {
      // The start folder is depth 0, so folders down to depth 16 are listed but not their
      // sub-folders. A folder bearing the wanted name is never a match.
      if (IsFolderLink(entry) || depth >= kMaxSearchDepth) continue;
      if (SearchFolder(path, name, depth + 1, walk, found)) return true;
    } else if (entry.name == name && os::IsRegularFileThroughLinks(path)) {
      found = path;
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsSearchableFolder(const std::u16string& folder) { return os::IsFolderThroughLinks(folder); }

bool FindFileInFolder(const std::u16string& folder, const std::u16string& file_name, std::u16string& path) {
  if (folder.empty() || file_name.empty()) return false;
  Walk walk;
  // A separate result keeps the caller's path untouched when nothing is found.
  std::u16string found;
  if (!SearchFolder(folder, file_name, 0, walk, found)) return false;
  path = os::NormalizeSeparators(found);
  return true;
}

void FindShortcutTarget(const std::u16string& folder, const std::u16string& link_name, std::u16string& target) {
  if (link_name.empty() || !IsSearchableFolder(folder)) return;
  Walk walk;
  std::u16string link;
  // The walk is pre-order and never enters folder links, which is what the
  // depth-first search above does as well.
  if (!SearchFolder(folder, link_name, 0, walk, link)) return;
  target = ResolveShortcut(link);
}

std::u16string ResolveShortcut(const std::u16string& link_path) {
  CoInitialize(nullptr);
  std::u16string target;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                                 reinterpret_cast<void**>(&file)))) {
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(file->QueryInterface(IID_IShellLinkW, reinterpret_cast<void**>(&link)))) {
      // Zeroed because GetPath can return S_FALSE, which SUCCEEDED accepts, without giving a path;
      // the target then stays empty.
      char16_t buffer[MAX_PATH] = {};
      if (SUCCEEDED(file->Load(link_path.c_str(), STGM_READ)) &&
          SUCCEEDED(link->GetPath(buffer, MAX_PATH, nullptr, 0)))
        target = buffer;
      link->Release();
    }
    file->Release();
  }
  CoUninitialize();
  // A link made for "C:\Program Files\…" may name the 32-bit folder.
  if (!target.empty() && !os::IsFolderThroughLinks(target) && !os::IsRegularFileThroughLinks(target)) {
    // Six is the length of " (x86)" with its leading space: "C:\Program Files (x86)\A\a.exe"
    // becomes "C:\Program Files\A\a.exe". The new path is returned without a check that it exists.
    std::size_t x86 = target.find(u" (x86)");
    if (x86 != std::u16string::npos) target.erase(x86, 6);
  }
  return target;
}
