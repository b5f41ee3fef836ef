// The calling thread's last-error value, as GetLastError reports it.
#pragma once

#include "platform/os/win_types.h"

DWORD GetLastError();
void SetLastError(DWORD code);

namespace os {
// The Windows error number for an errno value. `missing` is what ENOENT
// becomes: ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND, as the call's Windows
// form reports it; `exists` likewise for EEXIST (ERROR_FILE_EXISTS or
// ERROR_ALREADY_EXISTS).
DWORD WinErrorFromErrno(int err, DWORD missing = ERROR_FILE_NOT_FOUND,
                        DWORD exists = ERROR_ALREADY_EXISTS);
}  // namespace os
