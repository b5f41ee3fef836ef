// CreateFileW on "\\.\NAME" paths other than named pipes (a network adapter's
// device, for one). The part of the layer that knows such devices installs an
// opener; without one every device is missing (ERROR_FILE_NOT_FOUND).
#pragma once

#include <functional>
#include <string_view>

#include "platform/os/win_types.h"

namespace os {

// `name` is the text after "\\.\"; the opener returns a handle, or
// INVALID_HANDLE_VALUE with the last error set.
using DeviceOpener = std::function<HANDLE(std::u16string_view name, DWORD access)>;
void SetDeviceOpener(DeviceOpener opener);

// True for "\\.\" followed by a name (either separator).
bool IsDevicePath(std::u16string_view path);
HANDLE OpenDevice(std::u16string_view path, DWORD access);

}  // namespace os
