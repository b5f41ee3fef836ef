// The program's Windows environment: a table of the layer's own, apart from the
// host environment (whose names are case-sensitive and whose PATH is a host
// path list). Names compare ignoring case and keep the case they were first
// given; values are Windows paths and texts. The table starts with the
// variables a 32-bit program sees on 64-bit Windows, derived from the prefix
// folders and the user (ProgramFiles = C:\Program Files (x86),
// PROCESSOR_ARCHITECTURE = x86, PROCESSOR_ARCHITEW6432 = AMD64, …).
//
// Windows programs started by the program inherit this table; host programs
// get host_environment.h's block instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os/win_types.h"

#ifndef ERROR_ENVVAR_NOT_FOUND
#define ERROR_ENVVAR_NOT_FOUND 203L
#endif

namespace os {

std::optional<std::u16string> WindowsEnvironmentVariable(std::u16string_view name);
// An empty optional removes the variable.
void SetWindowsEnvironmentVariable(std::u16string_view name, std::optional<std::u16string> value);
// Every variable, sorted by name ignoring case, as a Windows environment block.
std::vector<std::pair<std::u16string, std::u16string>> WindowsEnvironment();
// Windows expansion: "%NAME%" of a set variable becomes its value; an unset
// name is kept with its '%' signs; a lone '%' stays as it is.
std::u16string ExpandWindowsEnvironment(std::u16string_view text);
// Starts the table again from the settings (tests change the user and prefix).
void ResetWindowsEnvironment();

}  // namespace os

// Size-query convention (win_buffers.h); 0 with ERROR_ENVVAR_NOT_FOUND when
// the variable is not set.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
// A NULL value removes the variable.
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
// Returns the size of the expansion with its zero; the text is written when
// it fits in `size` characters.
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
// The variable's value or NULL. The text stays valid for the process's life,
// even after the variable changes.
const WCHAR* _wgetenv(const WCHAR* name);
