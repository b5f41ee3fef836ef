/*
 * Turns a mapped kit window into a PNG file. Pending drawing is flushed, the pixels go into a
 * cairo surface either from the display or from the widget painting itself, and both ways meet at
 * one write and one status check.
 */
#include "platform/ui/gtk/screenshot.h"

#include <gtk/gtk.h>

#include "platform/log/log.h"
#include "platform/ui/gtk/gtk_window_system.h"

namespace uigtk {

bool SaveWindowPng(HWND hwnd, const std::string& host_path) {
  GtkWidget* widget = GtkWindowOf(hwnd);
  if (!widget || !gtk_widget_get_mapped(widget)) {
    logkit::Error("screenshot {}: the window is not shown", host_path);
    return false;
  }
  FlushDrawing();
  GdkWindow* gdk = gtk_widget_get_window(widget);
  int width = gdk_window_get_width(gdk), height = gdk_window_get_height(gdk);
  cairo_surface_t* surface = nullptr;
  if (GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk, 0, 0, width, height)) {
    surface = gdk_cairo_surface_create_from_pixbuf(pixbuf, 1, nullptr);
    g_object_unref(pixbuf);
  } else {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
  }
  // A surface that could not be made carries its error status into this call, so the one check
  // covers both branches.
  cairo_status_t status = cairo_surface_write_to_png(surface, host_path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    logkit::Error("screenshot {}: {}", host_path, cairo_status_to_string(status));
    return false;
  }
  return true;
}

}  // namespace uigtk
