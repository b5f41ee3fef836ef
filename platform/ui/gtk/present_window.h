#pragma once

#include <gtk/gtk.h>

namespace uigtk {

// Shows, raises and focuses a top-level window. `time` dates the focus
// change (GDK_CURRENT_TIME: the last input's); where the window system would
// refuse that date for a change among this program's own windows, the
// server's current time is used.
void PresentWindow(GtkWidget* window, guint32 time);

// Counts a top-level window as the kit's (its own windows, their shadows, a
// native dialog open over one) for the presenting above: a window of this
// process that is not marked stands for another program's.
void MarkAsKitWindow(GtkWidget* window);

}  // namespace uigtk
