#include "platform/os/shell_folders.h"

#include "platform/os/layer_log.h"
#include "platform/os/environment.h"
#include "platform/os/files.h"
#include "platform/os/known_folders.h"
#include "platform/os/last_error.h"
#include "platform/os/text.h"
#include "platform/os/win_buffers.h"

namespace os {

std::u16string SpecialFolderPath(int csidl) {
  switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_DESKTOP: return DesktopFolder();
    case CSIDL_COMMON_PROGRAMS: return CommonProgramsFolder();
    case CSIDL_LOCAL_APPDATA: return LocalAppDataFolder();
    case CSIDL_ALTSTARTUP: return StartupFolder();
    default: return {};
  }
}

}  // namespace os

BOOL SHGetSpecialFolderPathW(HWND /*owner*/, LPWSTR path, int csidl, BOOL create) {
  std::u16string folder = os::SpecialFolderPath(csidl);
  if (folder.empty()) {
    os::layer_log::Warn("shell: no special folder 0x{:x}", csidl);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((create || (csidl & CSIDL_FLAG_CREATE)) && !os::CreateFolderTree(folder)) {
    os::layer_log::Error("shell: cannot make {} (error {})", os::Utf16ToUtf8(folder), GetLastError());
    return FALSE;
  }
  if (!path) return FALSE;
  os::CopyTruncated(folder, path, MAX_PATH);
  return TRUE;
}

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  std::u16string folder;
  for (const char16_t* name : {u"TMP", u"TEMP", u"USERPROFILE"}) {
    if (auto value = os::WindowsEnvironmentVariable(name); value && !value->empty()) {
      folder = *value;
      break;
    }
  }
  if (folder.empty()) folder = os::WindowsFolder();
  if (folder.back() != u'\\') folder += u'\\';
  return os::CopyOrNeededSize(folder, buffer, size);
}

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
  return os::CopyOrNeededSize(os::SystemFolder(), buffer, size);
}
