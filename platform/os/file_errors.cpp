#include "platform/os/file_errors.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/os/last_error.h"
#include "platform/os/paths.h"

namespace os {

DWORD MissingPathError(const std::string& host_path) {
  auto slash = host_path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : host_path.substr(0, slash == 0 ? 1 : slash);
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                   : ERROR_PATH_NOT_FOUND;
}

DWORD FileErrorFromErrno(int err, const std::string& host_path, DWORD exists) {
  if (err == ENOENT) return MissingPathError(host_path);
  return WinErrorFromErrno(err, ERROR_FILE_NOT_FOUND, exists);
}

std::optional<std::string> HostPathOrError(std::u16string_view windows_path) {
  auto host = HostPath(windows_path);
  if (!host) SetLastError(ERROR_PATH_NOT_FOUND);
  return host;
}

}  // namespace os
