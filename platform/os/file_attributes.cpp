// File attributes: read from the host file, and the read-only bit written as
// the owner-write permission.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/os/layer_log.h"
#include "platform/os/file_errors.h"
#include "platform/os/fileapi.h"
#include "platform/os/last_error.h"
#include "platform/os/text.h"

namespace {

std::u16string_view View(LPCWSTR text) { return text ? std::u16string_view(text) : std::u16string_view(); }

}  // namespace

DWORD GetFileAttributesW(LPCWSTR name) {
  auto host = os::HostPathOrError(View(name));
  if (!host) return INVALID_FILE_ATTRIBUTES;
  auto info = os::HostFileInfo(*host);
  return info ? info->attributes : INVALID_FILE_ATTRIBUTES;
}

DWORD GetFileAttributesA(LPCSTR ansi_name) {
  return GetFileAttributesW(os::AnsiToUtf16(ansi_name ? ansi_name : "").c_str());
}

BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, void* out) {
  if (level != GetFileExInfoStandard || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto host = os::HostPathOrError(View(name));
  if (!host) return FALSE;
  auto info = os::HostFileInfo(*host);
  if (!info) return FALSE;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  data.dwFileAttributes = info->attributes;
  data.ftCreationTime = info->creation;
  data.ftLastAccessTime = info->last_access;
  data.ftLastWriteTime = info->last_write;
  data.nFileSizeHigh = static_cast<DWORD>(info->size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(info->size & 0xFFFFFFFF);
  std::memcpy(out, &data, sizeof(data));
  return TRUE;
}

BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes) {
  auto host = os::HostPathOrError(View(name));
  if (!host) return FALSE;
  struct stat st;
  if (::stat(host->c_str(), &st) != 0) {
    SetLastError(os::FileErrorFromErrno(errno, *host));
    return FALSE;
  }
  mode_t mode = st.st_mode & 07777;
  if (!(attributes & FILE_ATTRIBUTE_READONLY))
    mode |= S_IWUSR;
  else if (!S_ISDIR(st.st_mode))  // a read-only folder changes nothing on Windows
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  if (mode != (st.st_mode & 07777) && ::chmod(host->c_str(), mode) != 0) {
    SetLastError(os::FileErrorFromErrno(errno, *host));
    os::layer_log::Error("SetFileAttributesW {}: error {}", os::Utf16ToUtf8(View(name)), GetLastError());
    return FALSE;
  }
  return TRUE;
}

BOOL SetFileAttributesA(LPCSTR ansi_name, DWORD attributes) {
  return SetFileAttributesW(os::AnsiToUtf16(ansi_name ? ansi_name : "").c_str(), attributes);
}
