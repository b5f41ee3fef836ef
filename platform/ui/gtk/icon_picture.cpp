#include "platform/ui/gtk/icon_picture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/log/log.h"

namespace uigtk {

GdkPixbuf* DecodeIcon(const HICON__& icon) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_set_size(loader, icon.width, icon.height);
  GError* error = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon.bytes.data()), icon.bytes.size(),
                                    &error) &&
            gdk_pixbuf_loader_close(loader, &error);
  GdkPixbuf* picture = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (picture) g_object_ref(picture);
  if (!ok) {
    logkit::Warn("icon: the picture does not decode: {}", error ? error->message : "");
    g_clear_error(&error);
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return picture;
}

}  // namespace uigtk
