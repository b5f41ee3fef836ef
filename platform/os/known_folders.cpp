#include "platform/os/known_folders.h"

#include "platform/os/settings.h"
#include "platform/os/user.h"

namespace os {
namespace {
constexpr char16_t kStartMenuPrograms[] = u"\\Microsoft\\Windows\\Start Menu\\Programs";
}

bool UnderWow64() { return SettingNumber("wow64", 1) != 0; }

std::u16string WindowsFolder() { return u"C:\\Windows"; }
std::u16string SystemFolder() { return u"C:\\Windows\\system32"; }
std::u16string ProgramFilesFolder() {
  return UnderWow64() ? u"C:\\Program Files (x86)" : u"C:\\Program Files";
}
std::u16string ProgramFiles64Folder() { return u"C:\\Program Files"; }
std::u16string ProgramDataFolder() { return u"C:\\ProgramData"; }
std::u16string CommonProgramsFolder() { return ProgramDataFolder() + kStartMenuPrograms; }
std::u16string PublicFolder() { return u"C:\\Users\\Public"; }
std::u16string UserProfileFolder() { return u"C:\\Users\\" + WindowsUserName(); }
std::u16string DesktopFolder() { return UserProfileFolder() + u"\\Desktop"; }
std::u16string LocalAppDataFolder() { return UserProfileFolder() + u"\\AppData\\Local"; }
std::u16string TempFolder() { return LocalAppDataFolder() + u"\\Temp"; }
std::u16string RoamingAppDataFolder() { return UserProfileFolder() + u"\\AppData\\Roaming"; }
std::u16string StartupFolder() { return RoamingAppDataFolder() + kStartMenuPrograms + u"\\Startup"; }

std::vector<std::u16string> PrefixFolders() {
  return {
      u"C:\\Windows\\System32",
      ProgramFiles64Folder() + u"\\Common Files",
      ProgramFilesFolder() + u"\\Common Files",  // the same folder without WOW64
      CommonProgramsFolder(),
      PublicFolder(),
      DesktopFolder(),
      TempFolder(),
      StartupFolder(),
  };
}

}  // namespace os
