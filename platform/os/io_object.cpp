#include "platform/os/io_object.h"

#include "platform/os/last_error.h"

namespace os {

BOOL ReadFileWithin(HANDLE handle, void* buffer, DWORD size, DWORD* done, DWORD timeout_ms) {
  if (done) *done = 0;
  auto object = ObjectAs<IoObject>(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!buffer && size > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD count = 0;
  bool ok = object->Read(buffer, size, &count, timeout_ms);
  if (done) *done = count;
  return ok ? TRUE : FALSE;
}

}  // namespace os

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) {
  if (overlapped) {
    if (done) *done = 0;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return os::ReadFileWithin(handle, buffer, size, done, INFINITE);
}

BOOL WriteFile(HANDLE handle, LPCVOID data, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) {
  if (done) *done = 0;
  auto object = os::ObjectAs<os::IoObject>(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (overlapped || (!data && size > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD count = 0;
  bool ok = object->Write(data, size, &count);
  if (done) *done = count;
  return ok ? TRUE : FALSE;
}
