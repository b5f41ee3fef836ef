#include "platform/ui/shell/gtk_modal.h"

#include <gtk/gtk.h>

#include "platform/ui/gtk/gtk_window_system.h"
#include "platform/ui/window/win_api.h"

namespace uishell {

bool CanShowNativeDialogs() {
  GMainContext* context = g_main_context_default();
  if (!g_main_context_is_owner(context)) {
    // Before the UI loop runs (start-up errors) the caller may take it.
    if (!g_main_context_acquire(context)) return false;
    g_main_context_release(context);
  }
  static int display = -1;
  if (display < 0) display = gtk_init_check(nullptr, nullptr) ? 1 : 0;
  return display == 1;
}

void RunModal(HWND owner, const std::function<void()>& run) { RunModal(owner, nullptr, run); }

void RunModal(HWND owner, GtkWidget* dialog, const std::function<void()>& run) {
  bool disabled = owner && IsWindow(owner) && IsWindowEnabled(owner);
  if (disabled) EnableWindow(owner, FALSE);
  if (owner && dialog) uigtk::SetNativeModal(owner, dialog);
  // The dialog's nested loop serves the UI loop's sends, posted messages and
  // timers meanwhile (MessageLoop nests always).
  run();
  if (owner && dialog && IsWindow(owner)) uigtk::SetNativeModal(owner, nullptr);
  if (disabled && IsWindow(owner)) {
    EnableWindow(owner, TRUE);
    SetForegroundWindow(owner);
  }
}

GtkWidget* OwnerWidget(HWND owner) { return owner ? uigtk::GtkWindowOf(owner) : nullptr; }

}  // namespace uishell
