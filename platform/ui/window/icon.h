// Icons the program loads from its resources: LoadImageW with IMAGE_ICON
// gives the picture's bytes (a PNG) and the size asked for; the window
// system decodes them where it shows the icon (WM_SETICON, the tray).
#pragma once

#include <string>

#include "platform/os/win_types.h"

struct HICON__ {
  std::string bytes;
  int width = 0;
  int height = 0;
};

#ifndef IMAGE_ICON
#define IMAGE_ICON 1
#define LR_DEFAULTCOLOR 0x0000
#endif

// The icon resource `name` (type RT_GROUP_ICON, 14) at cx x cy; null when
// the resource is missing, the type is not IMAGE_ICON, or a size is not
// positive. The module handle is not looked at: every resource is the
// program's.
HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
BOOL DestroyIcon(HICON icon);
