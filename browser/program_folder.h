// The program folder as a Windows path with its trailing backslash. Setting
// "program_dir" (a host path); by default the executable's folder.
#pragma once

#include <string>

namespace browser {

std::u16string ProgramFolder();

}  // namespace browser
