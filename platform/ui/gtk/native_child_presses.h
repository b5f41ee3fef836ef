// Presses into a kit window's native children (a browser view, the kit's
// own editor): Windows tells the top-level window of them. A press into a
// child of an inactive window activates the window; a child other than the
// kit's editor taking the keyboard from the window's own surface is the window's
// WM_KILLFOCUS (wParam: the child's handle), as on Windows where the focus
// goes to the child's window; the window's focused control loses the focus
// with it. The child still gets the press itself.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "platform/os/win_types.h"

namespace uigtk {

// Watches presses into the children of `container` (the fixed container
// of the window `hwnd`, whose GTK window is `toplevel`); `is_kit_widget`
// names the kit's own widgets among them, which are not reported.
void WatchNativeChildPresses(GtkWidget* toplevel, GtkWidget* container, HWND hwnd,
                             std::function<bool(GtkWidget*)> is_kit_widget);

}  // namespace uigtk
