// Evaluating the residue library's rules on this machine: the install test,
// variable expansion, name patterns, and the folder rules that find a
// program's leftovers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cef/uninstall/protected_folders.h"
#include "cef/uninstall/residue_library.h"
#include "cef/uninstall/uninstall_records.h"

// True when the value exists under "HKEY_LOCAL_MACHINE\…" or
// "HKEY_CURRENT_USER\…" in the 32-bit or the 64-bit view (both are read), of
// any type, and is not empty (a text with at least one character, other data
// of at least one byte).
bool RegValueExists(const std::u16string& key_path, const std::u16string& value_name);

// Replaces the first %NAME% (letters and '_') by the Windows environment's
// value; an unset name, or none, leaves the text as it is. Linear in the
// text's length, whatever the text.
std::u16string ExpandPercentVars(const std::u16string& path);

// A Windows path as the patterns see it: UTF-8 with '/' separators.
std::string MatchText(const std::u16string& path);
// `path`'s name (after its last '/') matched whole against one pattern, byte
// by byte and case-sensitive: '*' any run, '?' one byte.
bool MatchWildcard(std::string_view path, std::string_view pattern);
// Any of the ';'-separated, trimmed patterns matches; an empty wildcard
// matches nothing.
bool MatchAnyWildcard(std::string_view path, std::string_view wildcard);

// The name the os rules use for a GetWindowsVersion code ("win10"), empty
// for codes without one.
std::u16string ResidueWindowsName(int version_code);

// Finds the leftovers the os rules describe on this machine (rules for
// `windows_name`, or for every system when a rule lists none) and appends one
// item per dir rule that found something. Returns the bytes of everything
// the items' paths remove.
//
// A dir rule is refused, with a log line naming `rule_id`, when its path is
// longer than the path limit (MAX_PATH, or 32,767 for an extended "\\?\"
// path), when its folder is never touched, when in a protected folder it is
// recursive or its wildcard names nothing ("*", "*.*"), and when its walk
// meets a protected folder; the files a rule matches that are never deleted
// are passed over, and a folder that is or holds a protected one is not
// listed (protected_folders.h). The other dir rules go on.
std::uint64_t EvaluateResidueRules(const std::vector<ResidueOsRule>& os_rules, std::vector<ResidueItem>& items,
                                   const std::u16string& windows_name, const ProtectedFolders& protected_folders,
                                   int rule_id);
// The same with the protected folders as they are now.
std::uint64_t EvaluateResidueRules(const std::vector<ResidueOsRule>& os_rules, std::vector<ResidueItem>& items,
                                   const std::u16string& windows_name);

// The name of the system the program runs on (asked once).
const std::u16string& ThisWindowsName();
