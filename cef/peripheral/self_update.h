// The main menu's "update" row: an updater that already runs is brought to
// the front; otherwise the server is asked (on a worker) and its answer
// starts the updater program or shows the up-to-date window.
#pragma once

#include "platform/os/win_types.h"

// The class of the updater's window, shared by the up-to-date window.
inline constexpr char16_t kUpdaterWindowClass[] = u"_Fennick_";

// The row's action. While a check is under way a second click asks nothing.
// The answer starts "Fennick.exe" from the program folder when the server
// offers a newer version, else opens the up-to-date window over
// `main_window` (nothing when that window has gone meanwhile).
void OnMenuUpdate(HWND main_window);
