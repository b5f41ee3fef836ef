// The stand-ins for the Windows programs the program starts from the prefix:
// "C:\Windows\System32\MsiExec.exe", "C:\Windows\regedit.exe" and
// "C:\Windows\explorer.exe". The build places them in the program folder's
// "stand-ins" folder; the prefix gets symbolic links to them, so that they
// follow the build. Called by the prefix set-up (prefix_layout.h) once per
// prefix and process; nothing happens when the program folder has no
// "stand-ins" folder (a test program's folder, for example).
#pragma once

namespace os {

void InstallPrefixStandIns();

}  // namespace os
