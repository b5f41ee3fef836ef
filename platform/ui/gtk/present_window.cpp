#include "platform/ui/gtk/present_window.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace uigtk {
namespace {

constexpr char kKitWindowMark[] = "om-kit-window";

// The GTK top-level window a GDK window of this process belongs to, or null.
GtkWidget* TopLevelOf(GdkWindow* gdk) {
  gpointer widget = nullptr;
  gdk_window_get_user_data(gdk_window_get_toplevel(gdk), &widget);
  return widget && GTK_IS_WIDGET(widget) ? gtk_widget_get_toplevel(GTK_WIDGET(widget)) : nullptr;
}

bool IsKitWindow(GdkWindow* gdk) {
  GtkWidget* top = TopLevelOf(gdk);
  return top && g_object_get_data(G_OBJECT(top), kKitWindowMark);
}

// True when the X window, or the top-level holding it, is one of the kit's.
bool HeldByKitWindow(GdkDisplay* display, Display* xdisplay, Window xid) {
  for (int depth = 0; xid != None && depth < 64; ++depth) {
    if (GdkWindow* gdk = gdk_x11_window_lookup_for_display(display, xid)) return IsKitWindow(gdk);
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(xdisplay, xid, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == root) return false;
    xid = parent;
  }
  return false;
}

// True when no other program has the keyboard now: the server's focus is
// in a window of the kit or in none, or it follows the pointer and the
// pointer is over a window of the kit or over no window.
bool NoOtherProgramHasTheFocus(GdkWindow* window) {
  GdkDisplay* display = gdk_window_get_display(window);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  Window root = GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(window)));
  Window focus = None;
  int revert = 0;
  XGetInputFocus(xdisplay, &focus, &revert);
  if (focus == PointerRoot || focus == root) {
    Window pointer_root = None, child = None;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(xdisplay, root, &pointer_root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
    focus = child;
  }
  return focus == None || HeldByKitWindow(display, xdisplay, focus);
}

}  // namespace

// Without a window manager the X server itself refuses a focus change dated
// before its last one. GTK's default date is the last input this program
// saw, and that can be older (a click, then the focused windows gone: the
// focus went back to the pointer later). The window then never got the
// keyboard, and an owner and its modal window, raised in turn under the
// pointer, traded the focus without end. So while the keyboard is in one of
// the kit's windows or with nobody, the change is dated now: it takes the
// focus from no other program. Held by another program, the focus keeps the
// old date and stays where the user put it; a window manager judges the
// dates itself.
void PresentWindow(GtkWidget* widget, guint32 time) {
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (gdk && GDK_IS_X11_WINDOW(gdk) &&
      !gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(gdk),
                                           gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW")) &&
      NoOtherProgramHasTheFocus(gdk))
    time = gdk_x11_get_server_time(gdk);
  gtk_window_present_with_time(GTK_WINDOW(widget), time);
}

GtkWidget* TopLevelWithServerFocus(GdkDisplay* display) {
  if (!GDK_IS_X11_DISPLAY(display)) return nullptr;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(GDK_DISPLAY_XDISPLAY(display), &focus, &revert);
  if (focus == None || focus == PointerRoot) return nullptr;
  GdkWindow* gdk = gdk_x11_window_lookup_for_display(display, focus);
  return gdk ? TopLevelOf(gdk) : nullptr;
}

void MarkAsKitWindow(GtkWidget* window) { g_object_set_data(G_OBJECT(window), kKitWindowMark, GINT_TO_POINTER(1)); }

}  // namespace uigtk
