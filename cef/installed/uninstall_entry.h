// Reading one entry of the uninstall keys, the same way for the installed-
// software scanner and the uninstall list: the key, its access, the value
// reads and the rule that passes over updates and components.
#pragma once

#include <string>

#include "platform/os/win_types.h"

constexpr char16_t kUninstallKeyPath[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Buffer sizes (UTF-16 units) of the entry's texts and of its flag texts.
constexpr DWORD kEntryTextUnits = 1124;
constexpr DWORD kEntryFlagUnits = 300;

// Asked at run time, as on systems whose kernel32 lacks it; no answer: no.
bool RunsUnderWow64();
// Read rights in the view asked for: the reads change nothing, and a key the
// user may only read is still a program the user has. Without the 64-bit
// view, the 32-bit one when the program runs under WOW64.
REGSAM UninstallKeyAccess(bool view64);
// A value read into a zeroed buffer of `units` UTF-16 units, whatever its
// type; missing or too long reads as empty.
std::u16string ReadEntryText(HKEY key, const char16_t* name, DWORD units = kEntryTextUnits);
// A 4-byte value; `fallback` when it is missing or longer.
DWORD ReadEntryNumber(HKEY key, const char16_t* name, DWORD fallback);
// Updates, components and entries with nothing to uninstall are not programs
// of their own.
bool IsPassedOverEntry(HKEY key, const std::u16string& uninstall_string);
