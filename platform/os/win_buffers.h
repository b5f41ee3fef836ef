// How Win32 calls hand text back through a caller's buffer. Two conventions
// exist and the program relies on each where Windows uses it.
#pragma once

#include <string_view>

#include "platform/os/win_types.h"

namespace os {

// "Size query" calls (GetCurrentDirectoryW, GetTempPathW, GetSystemDirectoryW,
// GetEnvironmentVariableW): when the text and its zero fit, they are copied
// and the text's length is returned; otherwise nothing is copied and the size
// needed, zero included, is returned.
DWORD CopyOrNeededSize(std::u16string_view text, WCHAR* buffer, DWORD size);

// "Truncating" calls (GetModuleFileNameW, the profile reads): at most size - 1
// characters and always a zero when size > 0. Returns the number of characters
// copied; `truncated` tells whether the text was cut.
DWORD CopyTruncated(std::u16string_view text, WCHAR* buffer, DWORD size, bool* truncated = nullptr);

}  // namespace os
