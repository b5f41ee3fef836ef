#pragma once
// What the display shows at one point, for tests that look at the screen.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include <cstdint>

namespace gtktest {

// 0xRRGGBB of a screen point, as the display shows it.
inline uint32_t ScreenPixel(int x, int y) {
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  if (!pixbuf) return 0xDEADBEEF;
  const guchar* p = gdk_pixbuf_get_pixels(pixbuf);
  uint32_t color = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  g_object_unref(pixbuf);
  return color;
}

}  // namespace gtktest
