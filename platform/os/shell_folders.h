// The shell's special folders, the temporary folder and the system folder.
#pragma once

#include <string>

#include "platform/os/win_types.h"

#define CSIDL_DESKTOP 0x0000
#define CSIDL_COMMON_PROGRAMS 0x0017
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_ALTSTARTUP 0x001d
#define CSIDL_FLAG_CREATE 0x8000

namespace os {
// The Windows path of a special folder without a trailing '\', or empty for a
// folder the layer does not know.
std::u16string SpecialFolderPath(int csidl);
}  // namespace os

// Writes the folder (at most MAX_PATH characters with the zero) and, with
// `create` or CSIDL_FLAG_CREATE, makes it when missing. FALSE for an unknown
// folder or one that cannot be made.
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);

// TMP, then TEMP, then USERPROFILE, then the Windows folder of the layer's
// environment, with a trailing '\'. Size-query convention (win_buffers.h).
DWORD GetTempPathW(DWORD size, LPWSTR buffer);

// "C:\Windows\system32". Size-query convention.
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
