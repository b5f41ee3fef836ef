#include <gtk/gtk.h>

#include <map>

#include "platform/log/log.h"
#include "platform/ui/shell/gtk_modal.h"
#include "platform/ui/shell/win_shell.h"
#include "platform/ui/window/backend.h"
#include "platform/ui/window/win_api.h"

namespace {

// Windows listening, with their signal handler (0 without a display).
std::map<HWND, gulong>& Listeners() {
  static std::map<HWND, gulong> listeners;
  return listeners;
}

void OnOwnerChange(GtkClipboard*, GdkEvent*, gpointer data) {
  PostMessageW(static_cast<HWND>(data), WM_CLIPBOARDUPDATE, 0, 0);
}

}  // namespace

BOOL AddClipboardFormatListener(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  if (Listeners().count(hwnd)) return TRUE;
  gulong handler = 0;
  if (uishell::CanShowNativeDialogs()) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    handler = g_signal_connect(clipboard, "owner-change", G_CALLBACK(OnOwnerChange), hwnd);
  } else {
    logkit::Info("clipboard listener of {}: no display; no clipboard changes will arrive",
                 static_cast<void*>(hwnd));
  }
  Listeners()[hwnd] = handler;
  return TRUE;
}

BOOL RemoveClipboardFormatListener(HWND hwnd) {
  auto it = Listeners().find(hwnd);
  if (it == Listeners().end()) return FALSE;
  if (it->second) g_signal_handler_disconnect(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), it->second);
  Listeners().erase(it);
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  ui::CPoint pos = ui::GetWindowSystem()->CursorPos();
  point->x = pos.x;
  point->y = pos.y;
  return TRUE;
}
