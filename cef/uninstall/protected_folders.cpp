/*
 * Decides which folders and files must be left alone when leftovers are removed. OfThisMachine
 * collects the system, user and program locations and records them as file identities in three
 * sets: kept_, untouchable_ and profiles_. PlaceOf resolves a path to its chain of identities and
 * checks it against those sets, and TreeIsFree applies that check to the folders of a whole tree.
 * The sets reflect the disk at the time they are filled. WildcardNames stands apart and judges
 * only the text of a pattern list.
 */
#include "cef/uninstall/protected_folders.h"

#include <string_view>
#include <vector>

#include "cef/downloads/download_folder.h"
#include "cef/uninstall/folder_walk.h"
#include "foundation/settingsFile.h"
#include "foundation/string_utils.h"
#include "platform/os/environment.h"
#include "platform/os/known_folders.h"
#include "platform/os/module_file.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/os/runtime_dir.h"
#include "platform/os/shell_folders.h"
#include "platform/os/text.h"
#include "platform/os/user.h"

namespace {

// Gives an empty string when the variable is unset or does not fit. For a value that is too long
// the call returns the size needed, which is at least the buffer's 520, and the buffer is not
// used.
std::u16string Variable(const char16_t* name) {
  char16_t buffer[MAX_PATH * 2] = {};
  DWORD length = GetEnvironmentVariableW(name, buffer, MAX_PATH * 2);
  return length && length < MAX_PATH * 2 ? std::u16string(buffer, length) : std::u16string();
}

void Append(std::vector<std::u16string>& to, const std::vector<std::u16string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Below each base folder, each of the relative folders.
std::vector<std::u16string> Below(const std::vector<std::u16string>& bases,
                                  const std::vector<std::u16string_view>& relatives) {
  std::vector<std::u16string> folders;
  for (const auto& base : bases) {
    // Without this, an empty base would turn "Desktop" into "\Desktop", a path on no particular
    // drive.
    if (base.empty()) continue;
    for (std::u16string_view relative : relatives) folders.push_back(base + u"\\" + std::u16string(relative));
  }
  return folders;
}

// The drive root keeps its backslash: "C:\a\b" gives "C:\a", then "C:\", then an empty string,
// which ends the loop in Keep.
std::u16string Parent(const std::u16string& normalized) {
  const std::size_t cut = normalized.find_last_of(u'\\');
  if (cut == std::u16string::npos || normalized.size() <= 3) return {};
  return normalized.substr(0, cut < 3 ? 3 : cut);
}

}  // namespace

void ProtectedFolders::Keep(const std::u16string& windows_path) {
  // A folder that is not there yet protects the nearest folder above it that is.
  for (std::u16string path = os::NormalizeAbsolutePath(windows_path); !path.empty(); path = Parent(path)) {
    std::vector<os::FileIdentity> chain = os::IdentityChain(path);
    if (chain.empty()) continue;
    // The whole chain is stored, so the folders above a kept one are kept too. Removing any of
    // them would take it along.
    kept_.insert(chain.begin(), chain.end());
    return;
  }
}

void ProtectedFolders::KeepWithContent(const std::u16string& windows_path) {
  std::vector<os::FileIdentity> chain = os::IdentityChain(os::NormalizeAbsolutePath(windows_path));
  // Only the path's own identity goes in here; PlaceOf finds what lies inside by looking through
  // the chain. A path that does not exist yet adds nothing to this set, and Keep then protects the
  // nearest existing folder.
  if (!chain.empty()) untouchable_.insert(chain.front());
  Keep(windows_path);
}

ProtectedFolders ProtectedFolders::OfThisMachine() {
  ProtectedFolders folders;
  // Each location is asked for twice, from the environment and from the system's folder lookup,
  // because the two can differ or one can be empty. Both answers are used, and repeats make no
  // difference to the lookups.
  const std::vector<std::u16string> profiles = {Variable(u"USERPROFILE"), os::UserProfileFolder()};
  const std::vector<std::u16string> roaming = {Variable(u"APPDATA"), os::RoamingAppDataFolder()};
  const std::vector<std::u16string> publics = {Variable(u"PUBLIC"), os::PublicFolder()};
  const std::vector<std::u16string> all_users = {Variable(u"ProgramData"), Variable(u"ALLUSERSPROFILE"),
                                                 os::ProgramDataFolder()};

  std::vector<std::u16string> kept = {u"C:\\", u"Z:\\"};
  for (const char16_t* name :
       {u"SystemRoot", u"windir", u"ProgramFiles", u"ProgramFiles(x86)", u"ProgramW6432", u"CommonProgramFiles",
        u"CommonProgramFiles(x86)", u"CommonProgramW6432", u"ProgramData", u"ALLUSERSPROFILE", u"USERPROFILE",
        u"PUBLIC", u"APPDATA", u"LOCALAPPDATA", u"TEMP", u"TMP"})
    kept.push_back(Variable(name));
  Append(kept, {os::WindowsFolder(), os::SystemFolder(), os::ProgramFilesFolder(), os::ProgramFiles64Folder(),
                os::ProgramDataFolder(), os::PublicFolder(), os::UserProfileFolder(), os::LocalAppDataFolder(),
                os::TempFolder(), os::RoamingAppDataFolder(), os::DesktopFolder(), os::CommonProgramsFolder(),
                os::StartupFolder()});
  char16_t buffer[MAX_PATH] = {};
  if (GetTempPathW(MAX_PATH, buffer)) kept.push_back(buffer);
  if (GetSystemDirectoryW(buffer, MAX_PATH)) kept.push_back(buffer);
  Append(kept, Below(profiles, {u"Desktop", u"Documents", u"Downloads", u"Pictures", u"Music", u"Videos",
                                u"Favorites", u"AppData", u"AppData\\Local", u"AppData\\LocalLow",
                                u"AppData\\Roaming"}));
  const std::vector<std::u16string_view> start_menu = {
      u"Microsoft\\Windows\\Start Menu", u"Microsoft\\Windows\\Start Menu\\Programs",
      u"Microsoft\\Windows\\Start Menu\\Programs\\Startup", u"Microsoft\\Windows\\Templates"};
  Append(kept, Below(roaming, start_menu));
  Append(kept, Below(roaming, {u"Microsoft\\Windows\\SendTo", u"Microsoft\\Windows\\Recent"}));
  Append(kept, Below(all_users, start_menu));
  Append(kept, Below(publics, {u"Desktop", u"Documents", u"Downloads", u"Pictures", u"Music", u"Videos",
                               u"Favorites"}));
  Append(kept, os::HostHomeFolders());
  for (const auto& folder : kept)
    if (!folder.empty()) folders.Keep(folder);

  // Every user's profile: the folders beside this user's.
  for (const auto& profile : profiles) {
    // For a profile such as C:\Users\one this records C:\Users, so that PlaceOf recognises each
    // folder directly inside it as a profile, whoever it belongs to.
    const std::u16string above = Parent(os::NormalizeAbsolutePath(profile));
    std::vector<os::FileIdentity> chain = above.empty() ? std::vector<os::FileIdentity>() : os::IdentityChain(above);
    if (!chain.empty()) folders.profiles_.insert(chain.front());
  }

  // These are protected together with everything inside them, unlike the locations above, whose
  // subfolders may still be free.
  std::vector<std::u16string> whole = {os::ProgramFolder(), DefaultDownloadFolderPath()};
  std::u16string configured;
  SettingsFile::GetDownloadPath(configured);
  whole.push_back(configured);
  if (auto runtime = os::RuntimeDir()) whole.push_back(os::WindowsPath(*runtime));
  const std::u16string registry = os::WindowsPath(os::RegistryDatabasePath());
  // The registry database is a file, so it is listed along with the names SQLite gives to its side
  // files.
  for (const char16_t* suffix : {u"", u"-wal", u"-shm", u"-journal"}) whole.push_back(registry + suffix);
  for (const auto& folder : whole)
    if (!folder.empty()) folders.KeepWithContent(folder);
  return folders;
}

// Sorts a path by its identity chain, in which the first element is the path itself and the second
// the folder holding it. The untouchable test comes first and covers the whole chain, so it
// outranks the others.
ProtectedFolders::Place ProtectedFolders::PlaceOf(const std::u16string& path) const {
  const std::u16string normalized = os::NormalizeAbsolutePath(path);
  if (normalized.empty()) return Place::kMissing;
  const std::vector<os::FileIdentity> chain = os::IdentityChain(normalized);
  if (chain.empty()) return Place::kMissing;
  for (const auto& identity : chain)
    if (untouchable_.count(identity)) return Place::kUntouchable;
  // Only the path itself is tested, because the folders above it are often kept: with C:\Program
  // Files kept, that folder gives kNamesOnly, while an ordinary program folder inside it can still
  // be kFree.
  if (kept_.count(chain.front())) return Place::kNamesOnly;
  if (chain.size() > 1 && profiles_.count(chain[1])) return Place::kNamesOnly;
  return Place::kFree;
}

// Walks the tree below the folder and stops at the first subfolder that is not kFree, before
// entering it. The folder itself is not visited, so its own place has to be asked for separately.
bool ProtectedFolders::TreeIsFree(const std::u16string& folder, std::uint64_t* bytes) const {
  std::uint64_t total = 0;
  const bool free = WalkFolder(folder, true, [&](const WalkEntry& entry) {
    total += entry.size;
    return !entry.folder || PlaceOf(entry.path) == Place::kFree;
  });
  // The sum is added to what the caller already has, so one counter can serve several trees. After
  // an early stop it covers only the entries met so far.
  if (bytes) *bytes += total;
  return free;
}

// Refuses the whole list as soon as one pattern consists of nothing but '*', '?' and '.'. So
// "*.log" passes, while "setup*.log;*.*" fails because of its second pattern.
bool ProtectedFolders::WildcardNames(const std::u16string& wildcard) {
  std::vector<std::string> patterns;
  SplitTrimBySemicolon(os::Utf16ToUtf8(wildcard), patterns);
  for (const auto& pattern : patterns)
    if (pattern.find_first_not_of("*?.") == std::string::npos) return false;
  return true;
}
