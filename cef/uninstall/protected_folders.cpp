#include "cef/uninstall/protected_folders.h"

#include <vector>

#include "platform/os/contained_files.h"
#include "platform/os/environment.h"
#include "platform/os/shell_folders.h"
#include "platform/os/text.h"

namespace {

std::u16string Variable(const char16_t* name) {
  char16_t buffer[MAX_PATH * 2] = {};
  DWORD length = GetEnvironmentVariableW(name, buffer, MAX_PATH * 2);
  return length && length < MAX_PATH * 2 ? std::u16string(buffer, length) : std::u16string();
}

// Read each time: the environment is the program's and may be changed.
std::vector<std::u16string> ProtectedFolders() {
  std::vector<std::u16string> folders;
  for (const char16_t* name :
       {u"SystemRoot", u"windir", u"ProgramFiles", u"ProgramFiles(x86)", u"ProgramW6432", u"CommonProgramFiles",
        u"CommonProgramFiles(x86)", u"CommonProgramW6432", u"ProgramData", u"ALLUSERSPROFILE", u"USERPROFILE",
        u"PUBLIC", u"APPDATA", u"LOCALAPPDATA", u"TEMP", u"TMP"})
    folders.push_back(Variable(name));
  char16_t buffer[MAX_PATH] = {};
  if (GetTempPathW(MAX_PATH, buffer)) folders.push_back(buffer);
  if (GetSystemDirectoryW(buffer, MAX_PATH)) folders.push_back(buffer);
  std::u16string profile = Variable(u"USERPROFILE");
  if (!profile.empty()) folders.push_back(profile + u"\\AppData\\LocalLow");
  return folders;
}

}  // namespace

bool IsProtectedFolderOrAbove(const std::u16string& folder) {
  std::u16string normalized = os::NormalizeAbsolutePath(folder);
  if (normalized.empty() || normalized.size() <= 3) return true;  // not absolute, or a drive root
  // Every user's profile: the folders beside this user's.
  std::u16string profile = os::NormalizeAbsolutePath(Variable(u"USERPROFILE"));
  std::size_t cut = profile.find_last_of(u'\\');
  if (cut != std::u16string::npos && cut > 2) {
    std::u16string profiles = profile.substr(0, cut);
    std::size_t own_cut = normalized.find_last_of(u'\\');
    if (own_cut != std::u16string::npos && os::EqualsNoCase(normalized.substr(0, own_cut), profiles)) return true;
  }
  for (const auto& protected_folder : ProtectedFolders()) {
    if (protected_folder.empty()) continue;
    // Equal, or the protected folder lies inside the one asked about.
    if (os::PathInsideFolder(normalized, protected_folder)) return true;
  }
  return false;
}
