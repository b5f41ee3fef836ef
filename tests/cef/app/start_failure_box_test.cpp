// The box of a start whose network library fails, on the display as the
// user sees it before any window of the program exists: its text and the
// error icon.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "cef/app/kit_message_boxes.h"
#include "platform/ui/shell/dialog_answers.h"
#include "platform/ui/shell/message_box_icon.h"
#include "platform/ui/shell/win_shell.h"
#include "tests/support/open_message_box.h"
#include "tests/support/own_display.h"
#include "tests/support/own_home.h"

namespace {

struct Seen {
  std::string text;
  int error_pixels = -1;
};

// The open box's text and how many of its pixels on the screen are the
// error icon's red; then the box is answered.
gboolean LookAtTheBox(gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  GtkMessageDialog* box = testsupport::OpenMessageBox();
  if (!box) return G_SOURCE_CONTINUE;
  gchar* text = nullptr;
  g_object_get(box, "text", &text, nullptr);
  seen->text = text ? text : "";
  g_free(text);
  GtkWidget* widget = GTK_WIDGET(box);
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
  gdk_display_sync(gdk_display_get_default());
  GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, w, h);
  if (!pixels) return G_SOURCE_CONTINUE;
  // Not drawn yet (the screen is still black there): look again later.
  const guchar* corner = gdk_pixbuf_get_pixels(pixels) + 4 * gdk_pixbuf_get_rowstride(pixels) +
                         4 * gdk_pixbuf_get_n_channels(pixels);
  if (corner[0] + corner[1] + corner[2] < 60) {
    g_object_unref(pixels);
    return G_SOURCE_CONTINUE;
  }
  gdk_pixbuf_save(pixels, (testsupport::ProcessFolder("screenshots") + "/network-start-failure.png").c_str(), "png",
                  nullptr, nullptr);
  uint32_t red = uishell::MessageBoxIconColour(MB_ICONERROR);
  seen->error_pixels = 0;
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px) {
      const guchar* p =
          gdk_pixbuf_get_pixels(pixels) + py * gdk_pixbuf_get_rowstride(pixels) + px * gdk_pixbuf_get_n_channels(pixels);
      int dr = p[0] - static_cast<int>((red >> 16) & 0xFF), dg = p[1] - static_cast<int>((red >> 8) & 0xFF),
          db = p[2] - static_cast<int>(red & 0xFF);
      if (dr * dr + dg * dg + db * db < 3 * 16 * 16) ++seen->error_pixels;
    }
  g_object_unref(pixels);
  gtk_dialog_response(GTK_DIALOG(box), IDOK);
  return G_SOURCE_REMOVE;
}

TEST(StartFailureBox, TheNetworkLibrarysFailureShowsItsTextWithTheErrorIcon) {
  if (!testsupport::UseOwnDisplay()) GTEST_SKIP() << "no display";
  uishell::ClearDialogRecords();
  Seen seen;
  // Drawn and on the screen a moment after it opens.
  guint look = g_timeout_add(200, LookAtTheBox, &seen);
  ShowNetworkStartFailure(u"岚柏软件管家");
  if (seen.error_pixels < 0) g_source_remove(look);
  EXPECT_EQ(seen.text, "初始化网络失败");
  // The red disc, some 40 pixels across.
  EXPECT_GT(seen.error_pixels, 500);
  auto records = uishell::DialogRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
}

}  // namespace
