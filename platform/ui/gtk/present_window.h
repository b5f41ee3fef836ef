#pragma once

#include <gtk/gtk.h>

namespace uigtk {

// Shows, raises and focuses a top-level window. `time` dates the focus
// change (GDK_CURRENT_TIME: the last input's); without a window manager,
// while no other program has the keyboard, the server's current time is
// used, since the server refuses a date before its last focus change.
void PresentWindow(GtkWidget* window, guint32 time);

// Counts a top-level window as the kit's (its own windows, their shadows, a
// native dialog open over one) for the presenting above: a window of this
// process that is not marked stands for another program's.
void MarkAsKitWindow(GtkWidget* window);

// The top-level window of this process that holds the X server's keyboard
// focus itself (not through the pointer), or null. A window manager's grab
// (a move or resize started by a press on the caption or an edge) leaves
// the focus where it is, while GTK reports the window inactive.
GtkWidget* TopLevelWithServerFocus(GdkDisplay* display);

}  // namespace uigtk
