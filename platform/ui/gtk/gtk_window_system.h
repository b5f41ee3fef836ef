// The GTK 3 window system behind kit windows: each kit window is a GTK
// window without decorations; the control tree is drawn with cairo and pango,
// pointer and keyboard input become the kit's window messages, text boxes
// edit in native entries, and native children (web views) go into the
// window's container.
#pragma once

#include <string>

#include "platform/os/win_types.h"
#include "platform/ui/window/backend.h"

typedef struct _GtkWidget GtkWidget;
typedef union _GdkEvent GdkEvent;

namespace uigtk {

// Opens the display and installs the GTK window system and text measurer.
// False (logged) when there is no display; the kit then stays display-less.
// Call on the UI thread before the first window is made.
bool InstallGtkWindowSystem();
// Restores the display-less window system (tests).
void UninstallGtkWindowSystem();
bool IsGtkWindowSystemInstalled();

// The GTK window of a kit window, and the fixed container over its drawing
// where native children (editors, web views) are placed in client
// coordinates. Null for unknown handles or without the GTK system.
GtkWidget* GtkWindowOf(HWND hwnd);
GtkWidget* NativeContainerOf(HWND hwnd);

// Input that reached a native child of a kit window (a browser view), before
// the child handles it. True when the child must not get it: the window is
// disabled (a modal window is open over it; a press brings that window
// forward), or the pointer is on one of the window's sizing edges, which
// lie over its children too (the pointer shows the edge, a press resizes
// the window as its hit test says).
bool FilterNativeChildInput(GtkWidget* child, GdkEvent* event);

// A native dialog (a message box, a file chooser) open over `owner`, modal
// to it; null when it has closed. Activating or raising the owner brings
// the dialog to the front with the focus, as on Windows.
void SetNativeModal(HWND owner, GtkWidget* dialog);

// Draws what is due now on every kit window (tests, screenshots).
void FlushDrawing();

}  // namespace uigtk
