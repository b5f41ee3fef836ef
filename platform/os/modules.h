// Modules and the functions the program looks up at run time by name
// (GetModuleHandle or LoadLibrary, then GetProcAddress), treating a missing
// one as a supported case.
//
// Known modules are the program itself (GetModuleHandleW(NULL)), "kernel32.dll",
// "ntdll.dll" and "shell32.dll"; names compare ignoring case and a name
// without an extension gets ".dll", as on Windows. Each module answers for
// the functions registered with it; a test hook hides one so that the
// program's fallback for a missing function runs.
#pragma once

#include <string_view>

#include "platform/os/win_types.h"

// Callers cast the result to the function's own type. void (*)() converts to
// any function pointer type without a cast warning.
using FARPROC = void (*)();

HMODULE GetModuleHandleW(LPCWSTR module_name);
HMODULE GetModuleHandleA(LPCSTR module_name);
// Only known modules load; any other name gives NULL and ERROR_MOD_NOT_FOUND.
HMODULE LoadLibraryW(LPCWSTR file_name);
HMODULE LoadLibraryA(LPCSTR file_name);
BOOL FreeLibrary(HMODULE module);
// `name` is a function name, or an ordinal (a value up to 0xFFFF in place of
// the pointer). NULL with ERROR_PROC_NOT_FOUND when the module lacks it.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

namespace os {

// Makes `function` (a name, or "#<ordinal>") of `module` answer
// GetProcAddress, creating the module when it is new. The layer that provides
// such a function registers it before the program first asks (at its
// start-up or on first use). kernel32's IsWow64Process and
// GetNativeSystemInfo and ntdll's RtlGetNtVersionNumbers are registered here.
void RegisterExport(std::string_view module, std::string_view function, FARPROC address);

// Test hook: hides (or shows again) one registered function.
void HideExportForTesting(std::string_view module, std::string_view function, bool hidden);

}  // namespace os
