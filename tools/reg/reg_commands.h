// The operations of the `reg` command, with reg.exe's syntax, messages and
// exit codes (0 done, 1 failed).
#pragma once

#include <string>
#include <vector>

namespace regtool {

// `args` are the words after the program name.
int RunReg(const std::vector<std::u16string>& args);

}  // namespace regtool
