// A desktop tray as panels have one, in the test process: it owns the
// display's tray selection and embeds every icon that asks to dock into a
// socket of a window of its own, where the test reads the icon's pixels.
#pragma once

#include <gdk/gdkx.h>
#include <gtk/gtkx.h>

#include <string>

namespace gtktest {

class EmbeddingTray {
 public:
  EmbeddingTray() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_window_move(GTK_WINDOW(window_), 10, 10);
    socket_ = gtk_socket_new();
    gtk_widget_set_size_request(socket_, 16, 16);
    gtk_container_add(GTK_CONTAINER(window_), socket_);
    gtk_widget_show_all(window_);
    GdkWindow* own = gtk_widget_get_window(window_);
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(own));
    opcode_ = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
    std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    owned_ = gdk_selection_owner_set(own, gdk_atom_intern(selection.c_str(), FALSE), GDK_CURRENT_TIME, TRUE);
    gdk_window_add_filter(own, &EmbeddingTray::OnEvent, this);
  }
  ~EmbeddingTray() {
    gdk_window_remove_filter(gtk_widget_get_window(window_), &EmbeddingTray::OnEvent, this);
    gtk_widget_destroy(window_);
  }
  EmbeddingTray(const EmbeddingTray&) = delete;
  EmbeddingTray& operator=(const EmbeddingTray&) = delete;

  bool owned() const { return owned_; }
  bool docked() const { return docked_; }
  // The socket's pixels now (a new reference, or null).
  GdkPixbuf* Pixels() const {
    GdkWindow* area = gtk_widget_get_window(socket_);
    return area ? gdk_pixbuf_get_from_window(area, 0, 0, 16, 16) : nullptr;
  }

 private:
  static GdkFilterReturn OnEvent(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* tray = static_cast<EmbeddingTray*>(data);
    auto* event = static_cast<XEvent*>(native);
    constexpr long kRequestDock = 0;
    if (event->type == ClientMessage && event->xclient.message_type == tray->opcode_ &&
        event->xclient.data.l[1] == kRequestDock) {
      gtk_socket_add_id(GTK_SOCKET(tray->socket_), static_cast<Window>(event->xclient.data.l[2]));
      tray->docked_ = true;
      return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* socket_ = nullptr;
  Atom opcode_ = 0;
  bool owned_ = false;
  bool docked_ = false;
};

}  // namespace gtktest
