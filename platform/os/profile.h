// The profile API: values in ini files, with the Windows rules.
//
// Reading: a missing file, section or key gives the default; section and key
// names match ignoring case and the first match counts; values are trimmed and
// lose one pair of enclosing quotes; results are cut to size - 1 characters
// and always zero-terminated. A file starting with FF FE is UTF-16LE, any
// other is ANSI.
//
// Writing: the file is created when missing (its folder must exist); the
// value replaces the key's in place, a new key goes to the end of its section,
// a new section to the end of the file; the file keeps its encoding. Writers
// are serialised across threads and processes, and the file is replaced
// atomically, so a reader never sees it half-written.
//
// A file name without a folder names a file in C:\Windows, as on Windows.
#pragma once

#include "platform/os/win_types.h"

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR default_value,
                               LPWSTR buffer, DWORD size, LPCWSTR file);
// Leading decimal digits (with an optional sign); text that is not a number
// reads 0; a missing or empty value gives the default.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT default_value, LPCWSTR file);
// Deleting keys or sections (a NULL key or value) is not offered: FALSE.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);
