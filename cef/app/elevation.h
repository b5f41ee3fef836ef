// The program runs with administrator rights.
#pragma once

#include <string>

// True when the process may go on: a member of the Administrators group, or
// Windows before version 6. Otherwise it starts itself again with the
// "runas" verb and the same command line and ends (exit code 0) when that
// started; false when it was refused or failed.
bool RelaunchElevatedIfNeeded(const std::u16string& command_line);
