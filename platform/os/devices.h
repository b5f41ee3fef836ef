// CreateFileW on "\\.\NAME" paths other than named pipes. The only such
// devices the program opens are network adapters, so by default NAME is an
// adapter (network_adapters.h; ERROR_FILE_NOT_FOUND for any other name). A
// test may install an opener of its own in its place.
#pragma once

#include <functional>
#include <string_view>

#include "platform/os/win_types.h"

namespace os {

// `name` is the text after "\\.\"; the opener returns a handle, or
// INVALID_HANDLE_VALUE with the last error set. An empty opener restores the
// default.
using DeviceOpener = std::function<HANDLE(std::u16string_view name, DWORD access)>;
void SetDeviceOpener(DeviceOpener opener);

// True for "\\.\" followed by a name (either separator).
bool IsDevicePath(std::u16string_view path);
HANDLE OpenDevice(std::u16string_view path, DWORD access);

}  // namespace os
