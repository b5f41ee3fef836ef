#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <map>
#include <utility>

#include "platform/log/log.h"
#include "platform/os/text.h"
#include "platform/ui/gtk/icon_picture.h"
#include "platform/ui/shell/gtk_modal.h"
#include "platform/ui/shell/win_shell.h"
#include "platform/ui/window/win_api.h"

namespace {

constexpr const char* kGenericIcon = "application-x-executable";

struct TrayIcon {
  GtkStatusIcon* icon = nullptr;
  HWND hwnd = nullptr;
  UINT id = 0;
  UINT message = 0;
};

std::map<std::pair<HWND, UINT>, TrayIcon*>& Icons() {
  static std::map<std::pair<HWND, UINT>, TrayIcon*> icons;
  return icons;
}

// Whether a tray (a system-tray manager) runs on this display.
bool DesktopHasTray() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  GdkScreen* screen = gdk_display_get_default_screen(display);
  std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  Atom atom = XInternAtom(xdisplay, name.c_str(), False);
  return XGetSelectionOwner(xdisplay, atom) != None;
}

gboolean OnPress(GtkStatusIcon*, GdkEventButton* event, TrayIcon* tray) {
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  UINT mouse = event->button == 3 ? WM_RBUTTONDOWN : event->button == 1 ? WM_LBUTTONDOWN : 0;
  if (mouse && tray->message) PostMessageW(tray->hwnd, tray->message, tray->id, mouse);
  return TRUE;
}

// GtkStatusIcon is the tray icon GTK 3 still has (deprecated, kept).
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void Apply(TrayIcon* tray, const NOTIFYICONDATAW* data) {
  if (data->uFlags & NIF_MESSAGE) tray->message = data->uCallbackMessage;
  // The program's picture; a generic one where it gave none or it does not
  // decode, so that the icon is still there to be clicked.
  if (data->uFlags & NIF_ICON) {
    GdkPixbuf* picture = data->hIcon ? uigtk::DecodeIcon(*data->hIcon) : nullptr;
    if (picture) {
      gtk_status_icon_set_from_pixbuf(tray->icon, picture);
      g_object_unref(picture);
    } else {
      gtk_status_icon_set_from_icon_name(tray->icon, kGenericIcon);
    }
  }
  if (data->uFlags & NIF_TIP) gtk_status_icon_set_tooltip_text(tray->icon, os::Utf16ToUtf8(data->szTip).c_str());
}
G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
  if (!data) return FALSE;
  auto key = std::make_pair(data->hWnd, data->uID);
  auto it = Icons().find(key);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  switch (message) {
    case NIM_ADD: {
      if (it != Icons().end()) return FALSE;
      if (!uishell::CanShowNativeDialogs()) {
        logkit::Warn("tray icon {}: no display; not shown", data->uID);
        return FALSE;
      }
      if (!DesktopHasTray()) {
        logkit::Warn("tray icon {}: the desktop has no tray; not shown", data->uID);
        return FALSE;
      }
      auto* tray = new TrayIcon{gtk_status_icon_new_from_icon_name(kGenericIcon), data->hWnd, data->uID, 0};
      g_signal_connect(tray->icon, "button-press-event", G_CALLBACK(OnPress), tray);
      Apply(tray, data);
      gtk_status_icon_set_visible(tray->icon, TRUE);
      Icons()[key] = tray;
      return TRUE;
    }
    case NIM_MODIFY:
      if (it == Icons().end()) return FALSE;
      Apply(it->second, data);
      return TRUE;
    case NIM_DELETE:
      if (it == Icons().end()) return FALSE;
      gtk_status_icon_set_visible(it->second->icon, FALSE);
      g_object_unref(it->second->icon);
      delete it->second;
      Icons().erase(it);
      return TRUE;
    default:
      return FALSE;
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
}
