// An icon of the program (LoadImageW's PNG bytes and size) as a GDK picture,
// for the places the window system shows it: the window's icon, the tray.
#pragma once

#include "platform/ui/window/icon.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace uigtk {

// The icon's picture at its size (a new reference); null (logged) when it
// does not decode.
GdkPixbuf* DecodeIcon(const HICON__& icon);

}  // namespace uigtk
