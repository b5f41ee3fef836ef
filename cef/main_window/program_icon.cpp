#include "cef/main_window/program_icon.h"

HICON LoadProgramIcon(int) { return nullptr; }
