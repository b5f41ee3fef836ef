/*
 * Turns library rules into lists of paths that may be deleted on this machine, with their sizes.
 * For each rule that applies to the running Windows, a folder path is expanded, normalized and
 * tested against the protected folders, then walked while file names are matched against the
 * rule's wildcard. A refused rule gives an item without paths, which is dropped, so one bad rule
 * does not stop the others. Nothing is deleted here; the items are what the clean later works
 * through. A separate registry test tells whether a program is still installed.
 */
#include "cef/uninstall/residue_rules.h"

#include "cef/uninstall/folder_walk.h"
#include "cef/uninstall/protected_folders.h"
#include "foundation/registry_utils.h"
#include "foundation/string_utils.h"
#include "foundation/windows_version.h"
#include "platform/log/log.h"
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
  // The first query asks for type and size only. For data that is not text, one byte or more is
  // enough.
  if (RegQueryValueExW(key, value_name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || bytes == 0)
    return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return true;
  // The extra unit leaves room for an odd byte count. If the value has grown since the first
  // query, the second one fails and the value counts as empty.
  std::u16string text(bytes / sizeof(char16_t) + 1, u'\0');
  DWORD size = static_cast<DWORD>(text.size() * sizeof(char16_t));
  if (RegQueryValueExW(key, value_name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) !=
      ERROR_SUCCESS)
    return false;
  text.resize(size / sizeof(char16_t));
  // An empty registry text usually still holds its terminating zero, so a byte count above 0 does
  // not prove that there is a character.
  return text.find_first_not_of(u'\0') != std::u16string::npos;
}

int CountOf(const std::u16string& text, char16_t c) {
  int count = 0;
  for (char16_t unit : text) count += unit == c;
  return count;
}

// The longest rule path the file calls take: MAX_PATH with its terminating
// zero, or an extended "\\?\" path's limit.
std::size_t PathLimit(const std::u16string& path) {
  return path.rfind(u"\\\\?\\", 0) == 0 ? 32767 : MAX_PATH - 1;
}

// Digits and brackets are not accepted, so "%A1%" is not taken as a variable.
bool IsNameCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

// One dir rule: the item it finds, with its paths empty when nothing or
// when the rule is refused.
ResidueItem EvaluateDir(const ResidueDirRule& rule, const ProtectedFolders& protected_folders, int rule_id) {
  using Place = ProtectedFolders::Place;
  ResidueItem item;
  item.wildcard = rule.wildcard;
  const std::u16string expanded = ExpandPercentVars(rule.path);
  // The length is taken after expansion, since the variable's value counts too. An ordinary path
  // of 259 characters passes and one of 260 is refused.
  if (expanded.size() > PathLimit(expanded)) {
    logkit::Warn("residue rule {}: a path of {} characters is longer than the limit of {}; refused", rule_id,
                 expanded.size(), PathLimit(expanded));
    return item;
  }
  std::u16string folder = os::NormalizeAbsolutePath(expanded);
  item.folder = folder;
  // A rule folder reached through a link, at any level, finds nothing.
  if (folder.empty() || !os::IsFolderWithoutLinks(folder)) return item;
  const std::string folder_text = os::Utf16ToUtf8(folder);
  const bool recursive = rule.recursion == 1;
  const Place place = protected_folders.PlaceOf(folder);
  if (place != Place::kFree && place != Place::kNamesOnly) {
    logkit::Warn("residue rule {}: \"{}\" {}; refused", rule_id, folder_text,
                 place == Place::kUntouchable ? "is never touched" : "cannot be identified");
    return item;
  }
  if (place == Place::kNamesOnly && (recursive || !ProtectedFolders::WildcardNames(rule.wildcard))) {
    logkit::Warn("residue rule {}: \"{}\" is a protected folder, where a rule deletes only files it names; "
                 "\"{}\"{} refused",
                 rule_id, folder_text, os::Utf16ToUtf8(rule.wildcard), recursive ? " through the tree" : "");
    return item;
  }
  // The number of backslashes in the folder is the zero point for depth. For C:\A\B it is 2;
  // C:\A\B\f.txt has 3 separators and so depth 1, and a file one subfolder further down has depth
  // 2.
  const int base = CountOf(folder, u'\\');
  const std::string wildcard = os::Utf16ToUtf8(rule.wildcard);
  bool refused = false;
  auto visit = [&](const WalkEntry& entry) {
    const std::string text = MatchText(entry.path);
    if (recursive && rule.depth > 0 && CountOf(os::Utf8ToUtf16(text), u'/') - base > rule.depth) return false;
    if (recursive && entry.folder && protected_folders.PlaceOf(entry.path) != Place::kFree) {
      logkit::Warn("residue rule {}: the walk of \"{}\" meets the protected folder \"{}\"; refused", rule_id,
                   folder_text, os::Utf16ToUtf8(entry.path));
      refused = true;
      return false;
    }
    if (!entry.regular_file || !MatchAnyWildcard(text, wildcard)) return true;
    // A file can be protected although its folder is free, so it is tested by itself; unlike a
    // protected folder, it does not refuse the whole rule.
    if (protected_folders.PlaceOf(entry.path) != Place::kFree) {
      logkit::Warn("residue rule {}: \"{}\" is never deleted; passed over", rule_id, text);
      return true;
    }
    item.size += entry.size;
    // The stored path keeps the '/' separators of the match text, while the folder added further
    // down has backslashes.
    item.paths.push_back(os::Utf8ToUtf16(text));
    return true;
  };
  WalkFolder(folder, recursive, visit);
  // Files collected before the walk met the protected folder are dropped too, so a refused rule
  // leaves no partial result.
  if (refused) {
    item.paths.clear();
    item.size = 0;
    return item;
  }
  if (rule.delFolder == 0) return item;
  // The folder itself is deleted with everything in it, so its size counts
  // all of that; a protected folder, or one holding one, is never deleted.
  std::uint64_t tree_size = 0;
  if (place != Place::kFree || !protected_folders.TreeIsFree(folder, &tree_size)) {
    logkit::Warn("residue rule {}: the folder \"{}\" is or holds a protected folder and is not deleted", rule_id,
                 folder_text);
    // The files matched so far stay listed; only the folder itself is left out.
    return item;
  }
  // The folder comes last, after its files, and is listed even when no file matched. Its size
  // replaces the sum: with 100 bytes matched in a tree of 300, the item counts 300, not 400.
  item.paths.push_back(folder);
  item.size = tree_size;
  return item;
}

}  // namespace

bool RegValueExists(const std::u16string& key_path, const std::u16string& value_name) {
  HKEY root = nullptr;
  std::u16string sub_key;
  if (!SplitRootKeyPath(key_path, root, sub_key)) return false;
  // A key that is absent from one view, or whose value is empty there, does not settle the answer;
  // the other view is still tried.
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
  // The first "%NAME%" (NAME of letters and '_', maybe empty): each '%' is
  // tried as its start, in order; a character that cannot be in a name ends
  // that try, so every character is looked at once.
  for (std::size_t start = path.find(u'%'); start != std::u16string::npos; start = path.find(u'%', start + 1)) {
    std::size_t end = start + 1;
    while (end < path.size() && IsNameCharacter(path[end])) ++end;
    // Only name characters followed the '%', so there is no later '%' to try.
    if (end == path.size()) return path;
    if (path[end] != u'%') {
      // The search goes on at the character that ended the try, which may begin no name itself. In
      // "50%\%TEMP%\a" the first '%' fails at the backslash, and the second one starts TEMP.
      start = end - 1;
      continue;
    }
    const std::u16string name = path.substr(start + 1, end - start - 1);
    std::vector<char16_t> buffer(32768);
    DWORD length = GetEnvironmentVariableW(name.c_str(), buffer.data(), 32768);
    // 0 means no value, and a result of the buffer's size or more means it did not fit. Either way
    // the search ends here, without trying a later variable.
    if (length == 0 || length >= 32768) return path;
    return path.substr(0, start) + std::u16string(buffer.data(), length) + path.substr(end + 1);
  }
  return path;
}

std::string MatchText(const std::u16string& path) {
  // Replacing single bytes is sound in UTF-8, because the bytes of a longer character are all 0x80
  // or above and cannot equal a backslash.
  std::string text = os::Utf16ToUtf8(path);
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

// Goes through the pattern once and keeps all possible match lengths, so many '*' cost no
// backtracking. For "a*c" and the name "abc" the row goes from 1000 to 0100, 0111 and 0001, and
// the last entry says it matches. The dot is an ordinary byte, so "*.*" does not match "readme".
bool MatchWildcard(std::string_view path, std::string_view pattern) {
  std::size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // matched[j]: the pattern so far matches the first j bytes of the name.
  std::vector<char> matched(name.size() + 1, 0);
  matched[0] = 1;
  for (char p : pattern) {
    std::vector<char> next(name.size() + 1, 0);
    if (p == '*') {
      // A '*' may stand for nothing, which keeps a length already matched, or take one more byte
      // after a length it has just reached.
      next[0] = matched[0];
      for (std::size_t j = 1; j <= name.size(); ++j) next[j] = matched[j] || next[j - 1];
    } else {
      // Any other pattern byte must use up one byte of the name, so next[0] stays 0. A letter of
      // two UTF-8 bytes needs two '?'.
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
    // With an empty name, only rules that list no system apply.
    default: return {};
  }
}

std::uint64_t EvaluateResidueRules(const std::vector<ResidueOsRule>& os_rules, std::vector<ResidueItem>& items,
                                   const std::u16string& windows_name, const ProtectedFolders& protected_folders,
                                   int rule_id) {
  std::uint64_t total = 0;
  for (const auto& os_rule : os_rules) {
    bool applies = os_rule.os_names.empty();
    // The names are compared exactly, so "Win10" in a rule would not match "win10".
    for (const auto& name : os_rule.os_names) applies = applies || (!windows_name.empty() && name == windows_name);
    if (!applies) continue;
    for (const auto& execute : os_rule.executes) {
      for (const auto& dir : execute.dirs) {
        ResidueItem item = EvaluateDir(dir, protected_folders, rule_id);
        if (item.paths.empty()) continue;
        total += item.size;
        items.push_back(std::move(item));
      }
    }
  }
  return total;
}

std::uint64_t EvaluateResidueRules(const std::vector<ResidueOsRule>& os_rules, std::vector<ResidueItem>& items,
                                   const std::u16string& windows_name) {
  // The temporary lives until the call returns, so passing it by reference is fine. Log lines from
  // this form carry rule 0.
  return EvaluateResidueRules(os_rules, items, windows_name, ProtectedFolders::OfThisMachine(), 0);
}

const std::u16string& ThisWindowsName() {
  // A local static is initialized once, even with several threads calling, and the returned
  // reference stays valid after the call.
  static const std::u16string kWindowsName = ResidueWindowsName(GetWindowsVersion());
  return kWindowsName;
}
