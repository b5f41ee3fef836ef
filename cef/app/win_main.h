// The program entry, in its Windows form.
#pragma once

#include "platform/os/win_types.h"

// Returns 0 on every path.
int wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show_command);
