// The system's message text for a Windows error number (FormatMessageW with
// FORMAT_MESSAGE_FROM_SYSTEM), in English, for the numbers the layer reports.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/os/win_types.h"

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#ifndef ERROR_MR_MID_NOT_FOUND
#define ERROR_MR_MID_NOT_FOUND 317L
#endif

using HLOCAL = void*;

namespace os {
// The message with its trailing CRLF, or empty for a number without one.
std::u16string SystemErrorText(DWORD code);
}  // namespace os

// Only FORMAT_MESSAGE_FROM_SYSTEM is served; inserts ("%1") are left as
// written. With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is really an LPWSTR*
// that receives a text to free with LocalFree. Returns the characters written
// without the zero; 0 with ERROR_MR_MID_NOT_FOUND for an unknown number.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id,
                     LPWSTR buffer, DWORD size, va_list* arguments);
// Frees what FormatMessageW allocated; returns NULL.
HLOCAL LocalFree(HLOCAL memory);
