#include "platform/os/folder_listing.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>

#include "platform/os/file_errors.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

namespace os {
namespace {

bool Match(std::u16string_view name, std::u16string_view pattern) {
  // Iterative wildcard match with one back-tracking point per '*'.
  std::size_t n = 0, p = 0, star = std::u16string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || UpcaseChar(pattern[p]) == UpcaseChar(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool MatchesPattern(std::u16string_view name, std::u16string_view pattern) {
  if (pattern == u"*.*") return true;
  return Match(name, pattern);
}

std::optional<std::vector<FolderEntry>> ListMatching(std::u16string_view pattern) {
  std::u16string folder = FolderOfPath(pattern);
  std::u16string wanted = FileNameOfPath(pattern);
  auto host = HostPathOrError(folder.empty() ? std::u16string_view(u".") : std::u16string_view(folder));
  if (!host) return std::nullopt;
  DIR* dir = ::opendir(host->c_str());
  if (!dir) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : WinErrorFromErrno(errno));
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view host_name = entry->d_name;
    if (host_name == "." || host_name == "..") continue;
    std::u16string name = Utf8ToUtf16(host_name);
    if (wanted.empty() || !MatchesPattern(name, wanted)) continue;
    auto info = HostFileInfo((*host == "/" ? "" : *host) + "/" + std::string(host_name));
    if (!info) continue;  // went away while listing
    entries.push_back({std::move(name), *info});
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
    return CompareNoCase(a.name, b.name) < 0;
  });
  // "." and ".." lead, as NTFS lists them, except at a drive root.
  bool root = *host == "/" || *host == PrefixDir();
  if (!root && !wanted.empty()) {
    std::vector<FolderEntry> dots;
    for (const char16_t* dot : {u".", u".."}) {
      if (!MatchesPattern(dot, wanted)) continue;
      auto info = HostFileInfo(*host + (dot[1] ? "/.." : "/."));
      if (info) dots.push_back({dot, *info});
    }
    entries.insert(entries.begin(), dots.begin(), dots.end());
  }
  if (entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  return entries;
}

}  // namespace os
