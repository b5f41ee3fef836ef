// Creating and removing folders, deleting files.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/layer_log.h"
#include "platform/os/file_errors.h"
#include "platform/os/fileapi.h"
#include "platform/os/files.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

namespace {

std::u16string_view View(LPCWSTR text) { return text ? std::u16string_view(text) : std::u16string_view(); }

bool IsHostFolder(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

BOOL Fail(const char* call, std::u16string_view path, DWORD error) {
  SetLastError(error);
  os::layer_log::Warn("{} {}: error {}", call, os::Utf16ToUtf8(path), error);
  return FALSE;
}

}  // namespace

BOOL CreateDirectoryW(LPCWSTR path, void* /*security*/) {
  auto host = os::HostPathOrError(View(path));
  if (!host) return Fail("CreateDirectoryW", View(path), ERROR_PATH_NOT_FOUND);
  if (::mkdir(host->c_str(), 0777) != 0) {
    DWORD error = errno == ENOENT ? ERROR_PATH_NOT_FOUND : os::FileErrorFromErrno(errno, *host);
    // An existing folder is an expected answer, not worth a log line.
    if (error == ERROR_ALREADY_EXISTS) {
      SetLastError(error);
      return FALSE;
    }
    return Fail("CreateDirectoryW", View(path), error);
  }
  return TRUE;
}

int SHCreateDirectoryExW(HWND /*owner*/, LPCWSTR path, const void* /*security*/) {
  std::u16string_view text = View(path);
  if (!os::IsAbsoluteWindowsPath(text)) {
    Fail("SHCreateDirectoryExW", text, ERROR_BAD_PATHNAME);
    return ERROR_BAD_PATHNAME;
  }
  auto host = os::HostPathOrError(text);
  if (!host) {
    Fail("SHCreateDirectoryExW", text, ERROR_PATH_NOT_FOUND);
    return ERROR_PATH_NOT_FOUND;
  }
  struct stat st;
  if (::stat(host->c_str(), &st) == 0) {
    int status = S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
    SetLastError(status);
    return status;
  }
  if (!os::CreateHostFolderTree(*host)) {
    int status = static_cast<int>(GetLastError());
    Fail("SHCreateDirectoryExW", text, static_cast<DWORD>(status));
    return status;
  }
  SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  auto host = os::HostPathOrError(View(path));
  if (!host) return Fail("RemoveDirectoryW", View(path), ERROR_PATH_NOT_FOUND);
  struct stat st;
  if (::lstat(host->c_str(), &st) != 0)
    return Fail("RemoveDirectoryW", View(path), os::FileErrorFromErrno(errno, *host));
  // A folder link goes as a link; its target is not touched.
  bool link = S_ISLNK(st.st_mode);
  if (link && !IsHostFolder(*host)) return Fail("RemoveDirectoryW", View(path), ERROR_DIRECTORY);
  if ((link ? ::unlink(host->c_str()) : ::rmdir(host->c_str())) != 0) {
    DWORD error = errno == ENOTDIR ? static_cast<DWORD>(ERROR_DIRECTORY) : os::FileErrorFromErrno(errno, *host);
    return Fail("RemoveDirectoryW", View(path), error);
  }
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR name) {
  auto host = os::HostPathOrError(View(name));
  if (!host) return Fail("DeleteFileW", View(name), ERROR_PATH_NOT_FOUND);
  struct stat st;
  if (::lstat(host->c_str(), &st) != 0)
    return Fail("DeleteFileW", View(name), os::FileErrorFromErrno(errno, *host));
  if (S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && IsHostFolder(*host)))
    return Fail("DeleteFileW", View(name), ERROR_ACCESS_DENIED);
  if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
    return Fail("DeleteFileW", View(name), ERROR_ACCESS_DENIED);
  if (!os::DeletionAllowed(*host)) return Fail("DeleteFileW", View(name), ERROR_SHARING_VIOLATION);
  if (::unlink(host->c_str()) != 0)
    return Fail("DeleteFileW", View(name), os::FileErrorFromErrno(errno, *host));
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
  auto from = os::HostPathOrError(View(existing));
  if (!from) return Fail("MoveFileExW", View(existing), ERROR_PATH_NOT_FOUND);
  auto to = os::HostPathOrError(View(target));
  if (!to) return Fail("MoveFileExW", View(target), ERROR_PATH_NOT_FOUND);
  struct stat source;
  if (::lstat(from->c_str(), &source) != 0)
    return Fail("MoveFileExW", View(existing), os::FileErrorFromErrno(errno, *from));
  if (!os::DeletionAllowed(*from)) return Fail("MoveFileExW", View(existing), ERROR_SHARING_VIOLATION);
  struct stat st;
  if (::lstat(to->c_str(), &st) == 0) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail("MoveFileExW", View(target), ERROR_ALREADY_EXISTS);
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)))
      return Fail("MoveFileExW", View(target), ERROR_ACCESS_DENIED);
    if (!os::DeletionAllowed(*to)) return Fail("MoveFileExW", View(target), ERROR_SHARING_VIOLATION);
  }
  if (::rename(from->c_str(), to->c_str()) != 0)
    return Fail("MoveFileExW", View(existing), os::FileErrorFromErrno(errno, *from));
  return TRUE;
}
