// The program's icon (resource 108) at a size, for the window and the tray.
#pragma once

#include "platform/os/win_types.h"

// Null when the resource is missing or does not decode.
HICON LoadProgramIcon(int size);
