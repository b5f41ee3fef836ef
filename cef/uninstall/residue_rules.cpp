#include "cef/uninstall/residue_rules.h"

#include <regex>

#include "cef/uninstall/protected_folders.h"
#include "foundation/registry_utils.h"
#include "foundation/string_utils.h"
#include "foundation/windows_version.h"
#include "platform/os/contained_files.h"
#include "platform/os/environment.h"
#include "platform/os/fileapi.h"
#include "platform/os/file_info.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"

namespace {

bool ValueNotEmpty(HKEY key, const std::u16string& value_name) {
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key, value_name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || bytes == 0)
    return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return true;
  std::u16string text(bytes / sizeof(char16_t) + 1, u'\0');
  DWORD size = static_cast<DWORD>(text.size() * sizeof(char16_t));
  if (RegQueryValueExW(key, value_name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) !=
      ERROR_SUCCESS)
    return false;
  text.resize(size / sizeof(char16_t));
  return text.find_first_not_of(u'\0') != std::u16string::npos;
}

// One entry met by a folder walk.
struct WalkEntry {
  std::u16string path;  // Windows path, '\' separators
  int depth = 0;        // 1 for the folder's own entries
  bool regular_file = false;
  std::uint64_t size = 0;
};

// Walks a folder's entries (and, when `recursive`, the tree below it, in
// walk order: an entry, then what lies inside it). Links are listed but never
// entered; a folder that cannot be listed gives nothing. `visit` returns
// false to end the walk.
template <typename Visit>
bool Walk(const std::u16string& folder, bool recursive, int depth, Visit& visit) {
  WIN32_FIND_DATAW data{};
  std::u16string pattern = folder + u"\\*";
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return true;
  bool go_on = true;
  do {
    std::u16string name = data.cFileName;
    if (name == u"." || name == u"..") continue;
    WalkEntry entry;
    entry.path = folder + u"\\" + name;
    entry.depth = depth;
    const bool link = data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    const bool is_folder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    entry.regular_file = !link && !is_folder;
    entry.size = entry.regular_file ? (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow : 0;
    if (!visit(entry)) {
      go_on = false;
      break;
    }
    if (recursive && is_folder && !link && !Walk(entry.path, true, depth + 1, visit)) {
      go_on = false;
      break;
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return go_on;
}

std::uint64_t TreeSize(const std::u16string& folder) {
  std::uint64_t total = 0;
  auto add = [&](const WalkEntry& entry) {
    total += entry.size;
    return true;
  };
  Walk(folder, true, 1, add);
  return total;
}

std::string SlashPath(const std::u16string& path) {
  std::string text = os::Utf16ToUtf8(path);
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

int CountOf(const std::u16string& text, char16_t c) {
  int count = 0;
  for (char16_t unit : text) count += unit == c;
  return count;
}

// One dir rule: the item it finds, with its paths empty when nothing.
ResidueItem EvaluateDir(const ResidueDirRule& rule) {
  ResidueItem item;
  item.wildcard = rule.wildcard;
  std::u16string folder = os::NormalizeAbsolutePath(ExpandPercentVars(rule.path));
  item.folder = folder;
  // A rule folder reached through a link, at any level, finds nothing.
  if (folder.empty() || !os::IsFolderWithoutLinks(folder)) return item;
  const int base = CountOf(folder, u'\\');
  const std::string wildcard = os::Utf16ToUtf8(rule.wildcard);
  const bool recursive = rule.recursion == 1;
  auto visit = [&](const WalkEntry& entry) {
    const std::string text = SlashPath(entry.path);
    if (recursive && rule.depth > 0 && CountOf(os::Utf8ToUtf16(text), u'/') - base > rule.depth) return false;
    if (entry.regular_file && MatchAnyWildcard(text, wildcard)) {
      item.size += entry.size;
      item.paths.push_back(os::Utf8ToUtf16(text));
    }
    return true;
  };
  Walk(folder, recursive, 1, visit);
  // The folder itself is deleted with everything in it, so its size counts
  // all of that; a protected folder (or one above it) is never deleted.
  if (rule.delFolder != 0 && !IsProtectedFolderOrAbove(folder)) {
    item.paths.push_back(folder);
    item.size = TreeSize(folder);
  }
  return item;
}

}  // namespace

bool RegValueExists(const std::u16string& key_path, const std::u16string& value_name) {
  HKEY root = nullptr;
  std::u16string sub_key;
  if (!SplitRootKeyPath(key_path, root, sub_key)) return false;
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, sub_key.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) continue;
    bool found = ValueNotEmpty(key, value_name);
    RegCloseKey(key);
    if (found) return true;
  }
  return false;
}

std::u16string ExpandPercentVars(const std::u16string& path) {
  static const std::regex kVariable("%([a-zA-Z_]*)%", std::regex::ECMAScript);
  const std::string text = os::Utf16ToUtf8(path);
  std::smatch match;
  if (!std::regex_search(text, match, kVariable)) return path;
  std::u16string name = os::Utf8ToUtf16(match[1].str());
  char16_t buffer[32768];
  DWORD length = GetEnvironmentVariableW(name.c_str(), buffer, 32768);
  if (length == 0 || length >= 32768) return path;
  return os::Utf8ToUtf16(match.prefix().str()) + std::u16string(buffer, length) + os::Utf8ToUtf16(match.suffix().str());
}

bool MatchWildcard(std::string_view path, std::string_view pattern) {
  std::size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // matched[j]: the pattern so far matches the first j bytes of the name.
  std::vector<char> matched(name.size() + 1, 0);
  matched[0] = 1;
  for (char p : pattern) {
    std::vector<char> next(name.size() + 1, 0);
    if (p == '*') {
      next[0] = matched[0];
      for (std::size_t j = 1; j <= name.size(); ++j) next[j] = matched[j] || next[j - 1];
    } else {
      for (std::size_t j = 1; j <= name.size(); ++j)
        next[j] = matched[j - 1] && (p == '?' || p == name[j - 1]);
    }
    matched.swap(next);
  }
  return matched[name.size()];
}

bool MatchAnyWildcard(std::string_view path, std::string_view wildcard) {
  std::vector<std::string> patterns;
  SplitTrimBySemicolon(wildcard, patterns);
  for (const auto& pattern : patterns)
    if (MatchWildcard(path, pattern)) return true;
  return false;
}

std::u16string ResidueWindowsName(int version_code) {
  switch (version_code) {
    case 6: return u"xp";
    case 7: return u"vista";
    case 8: return u"win7";
    case 10: return u"win8";
    case 11: return u"win8.1";
    case 12: return u"win10";
    case 13: return u"win11";
    default: return {};
  }
}

std::uint64_t EvaluateResidueRules(const std::vector<ResidueOsRule>& os_rules, std::vector<ResidueItem>& items,
                                   const std::u16string& windows_name) {
  std::uint64_t total = 0;
  for (const auto& os_rule : os_rules) {
    bool applies = os_rule.os_names.empty();
    for (const auto& name : os_rule.os_names) applies = applies || (!windows_name.empty() && name == windows_name);
    if (!applies) continue;
    for (const auto& execute : os_rule.executes) {
      for (const auto& dir : execute.dirs) {
        ResidueItem item = EvaluateDir(dir);
        if (item.paths.empty()) continue;
        total += item.size;
        items.push_back(std::move(item));
      }
    }
  }
  return total;
}

std::uint64_t EvaluateResidueRules(const std::vector<ResidueOsRule>& os_rules, std::vector<ResidueItem>& items) {
  static const std::u16string kWindowsName = ResidueWindowsName(GetWindowsVersion());
  return EvaluateResidueRules(os_rules, items, kWindowsName);
}
