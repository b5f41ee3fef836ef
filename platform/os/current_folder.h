// The process's current folder, seen through the path mapping. It is the
// host's current folder (inherited at start); relative Windows paths resolve
// against it (paths.h).
#pragma once

#include "platform/os/win_types.h"

// Size-query convention (win_buffers.h). The folder carries no trailing '\'
// except at a drive root.
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR path);
