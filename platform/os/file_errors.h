// Windows error numbers for failed file-system calls on host paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/os/win_types.h"

namespace os {

// What a missing `host_path` is on Windows: ERROR_FILE_NOT_FOUND when its
// folder exists, ERROR_PATH_NOT_FOUND when the folder is missing too.
DWORD MissingPathError(const std::string& host_path);

// The Windows error for errno after a call on `host_path` (ENOENT as above).
DWORD FileErrorFromErrno(int err, const std::string& host_path, DWORD exists = ERROR_ALREADY_EXISTS);

// The host path of a Windows path; nothing, with ERROR_PATH_NOT_FOUND, for a
// path that names no drive the layer maps.
std::optional<std::string> HostPathOrError(std::u16string_view windows_path);

}  // namespace os
