// The message box a test's program code has open: a native GTK dialog, found
// among the toplevels by its kind once it is on the screen.
#pragma once

#include <gtk/gtk.h>

namespace testsupport {

// The mapped message box (the last one GTK lists), or null.
inline GtkMessageDialog* OpenMessageBox() {
  GtkMessageDialog* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item; item = item->next)
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
      found = GTK_MESSAGE_DIALOG(item->data);
  g_list_free(all);
  return found;
}

}  // namespace testsupport
