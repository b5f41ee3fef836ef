#include "platform/os/current_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/os/layer_log.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "platform/os/win_buffers.h"

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  char host[PATH_MAX];
  if (!::getcwd(host, sizeof(host))) {
    SetLastError(os::WinErrorFromErrno(errno, ERROR_PATH_NOT_FOUND));
    os::layer_log::Error("current folder: cannot read it (error {})", GetLastError());
    return 0;
  }
  std::u16string folder = os::WindowsPath(host);
  if (folder.size() == 2) folder += u'\\';
  return os::CopyOrNeededSize(folder, buffer, size);
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  auto host = path ? os::HostPath(path) : std::nullopt;
  if (!host || ::chdir(host->c_str()) != 0) {
    SetLastError(host ? os::WinErrorFromErrno(errno, ERROR_FILE_NOT_FOUND) : ERROR_PATH_NOT_FOUND);
    os::layer_log::Error("current folder: cannot enter {} (error {})",
                  path ? os::Utf16ToUtf8(path) : std::string(), GetLastError());
    return FALSE;
  }
  return TRUE;
}
