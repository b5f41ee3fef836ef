// The program's own file and folder, as the program sees them.
//
// The program file is "Orlenmark.exe" in the program folder P. P is the
// executable's host folder (setting "program_dir" overrides it, so that tests
// and tools can stand in for the installed program) seen through the path
// mapping, with its trailing '\'.
#pragma once

#include <string>

#include "platform/os/win_types.h"

namespace os {

// The host folder of the program, without a trailing '/'.
std::string ProgramHostDir();
// P: the program folder as a Windows path ending in '\'.
std::u16string ProgramFolder();
// P + "Orlenmark.exe".
std::u16string ProgramFilePath();

}  // namespace os

// The program file's Windows path, for NULL or any module handle of the
// program. A buffer that is too small gets size - 1 characters and a zero; the
// call then returns `size` with ERROR_INSUFFICIENT_BUFFER, as Windows does.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
