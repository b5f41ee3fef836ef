// Objects that ReadFile and WriteFile act on: files, pipe ends. Each kind
// derives from IoObject and answers the two calls its own way; the Win32
// calls find the object through the handle and dispatch here.
#pragma once

#include "platform/os/handles.h"
#include "platform/os/win_types.h"

struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

namespace os {

class IoObject : public KernelObject {
 public:
  // Reads at most `size` bytes into `buffer`; `*done` gets the count. Waits at
  // most `timeout_ms` for data (INFINITE: as long as it takes); a kind that
  // never waits may ignore the bound. False with the Windows error set on
  // failure (ERROR_TIMEOUT when the bound passed).
  virtual bool Read(void* buffer, DWORD size, DWORD* done, DWORD timeout_ms) = 0;
  virtual bool Write(const void* data, DWORD size, DWORD* done) = 0;
};

// ReadFile with a bound on the wait: a pipe whose server never answers gives
// FALSE and ERROR_TIMEOUT after `timeout_ms`.
BOOL ReadFileWithin(HANDLE handle, void* buffer, DWORD size, DWORD* done, DWORD timeout_ms);

}  // namespace os

// Overlapped (asynchronous) calls are not offered: `overlapped` must be null.
BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE handle, LPCVOID data, DWORD size, LPDWORD done, LPOVERLAPPED overlapped);
