// The main window's notification-area icon: id 108, the program's icon, the
// tip "岚柏软件管家", its mouse presses posted back as UM_TRAY_NOTIFY.
#pragma once

#include "platform/os/win_types.h"

// False where the desktop has no tray (the icon then does not exist).
bool AddMainTrayIcon(HWND window);
// False when there was no icon to delete.
bool DeleteMainTrayIcon(HWND window);
