// The Windows paths of the prefix's standard folders, as the 32-bit program
// sees them: on 64-bit Windows under WOW64 (setting "wow64", 1 by default), or
// on 32-bit Windows (0), where there is one "Program Files". Paths carry no
// trailing '\'.
#pragma once

#include <string>
#include <vector>

namespace os {

// Setting "wow64": a 32-bit program on 64-bit Windows.
bool UnderWow64();

std::u16string WindowsFolder();         // C:\Windows
std::u16string SystemFolder();          // C:\Windows\system32
std::u16string ProgramFilesFolder();    // C:\Program Files (x86); 32-bit Windows: C:\Program Files
std::u16string ProgramFiles64Folder();  // C:\Program Files
std::u16string ProgramDataFolder();     // C:\ProgramData
std::u16string CommonProgramsFolder();  // C:\ProgramData\Microsoft\Windows\Start Menu\Programs
std::u16string PublicFolder();          // C:\Users\Public
std::u16string UserProfileFolder();     // C:\Users\<user>
std::u16string DesktopFolder();         // …\Desktop
std::u16string LocalAppDataFolder();    // …\AppData\Local
std::u16string TempFolder();            // …\AppData\Local\Temp
std::u16string RoamingAppDataFolder();  // …\AppData\Roaming
std::u16string StartupFolder();         // …\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup

// Every folder that a prefix holds from its first use.
std::vector<std::u16string> PrefixFolders();

}  // namespace os
