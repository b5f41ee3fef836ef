// The system close command: Alt+F4 and the window manager's close reach a
// window as WM_SYSCOMMAND / SC_CLOSE, which becomes WM_CLOSE unless the
// window takes it itself.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/ui/window/win_api.h"
#include "tests/platform/ui/gtk/gtk_test_support.h"
// Last: its X11 macros would clash with the test framework's names.
#include <gdk/gdkx.h>

namespace {

using SystemCloseTest = gtktest::GtkKitTest;

constexpr int kLeft = 120, kTop = 90;

struct Seen {
  std::vector<std::string> messages;
  bool deleted = false;
};

// A shown window that notes its close messages; with `keep_open` it takes
// the close command itself.
uitest::TestWindow* OpenNoting(Seen& seen, bool keep_open) {
  uitest::TestWindow* window =
      gtktest::OpenShown(u"main.xml", u"关闭测试", ui::UiRect(kLeft, kTop, kLeft + 420, kTop + 320));
  window->on_message = [&seen, keep_open](UINT msg, WPARAM wparam, LPARAM, bool& handled) -> LRESULT {
    if (msg == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE) {
      seen.messages.push_back("close command");
      handled = keep_open;
    }
    if (msg == WM_CLOSE) seen.messages.push_back("WM_CLOSE");
    return 0;
  };
  window->on_deleted = [&seen] { seen.deleted = true; };
  return window;
}

void AltF4(uitest::TestWindow* window) {
  GtkWidget* widget = uigtk::GtkWindowOf(window->GetHWND());
  ASSERT_NE(widget, nullptr);
  std::string id = std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(widget)));
  ASSERT_TRUE(gtktest::Xdotool({"windowfocus", "--sync", id}));
  ASSERT_TRUE(gtktest::Xdotool({"key", "alt+F4"}));
}

void WindowManagerClose(uitest::TestWindow* window) {
  GtkWidget* widget = uigtk::GtkWindowOf(window->GetHWND());
  ASSERT_NE(widget, nullptr);
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

TEST_F(SystemCloseTest, AltF4AndTheWindowManagersCloseBecomeTheCloseCommandThenWmClose) {
  for (void (*way)(uitest::TestWindow*) : {AltF4, WindowManagerClose}) {
    uitest::RunOnUi([&] {
      Seen seen;
      uitest::TestWindow* window = OpenNoting(seen, false);
      way(window);
      EXPECT_TRUE(uitest::Pump([&] { return seen.deleted; }));
      EXPECT_EQ(seen.messages, (std::vector<std::string>{"close command", "WM_CLOSE"}));
    });
  }
}

TEST_F(SystemCloseTest, AWindowThatTakesTheCloseCommandStaysOpen) {
  uitest::RunOnUi([] {
    Seen seen;
    uitest::TestWindow* window = OpenNoting(seen, true);
    AltF4(window);
    EXPECT_TRUE(uitest::Pump([&] { return !seen.messages.empty(); }));
    gtktest::Settle();
    EXPECT_EQ(seen.messages, (std::vector<std::string>{"close command"}));
    EXPECT_FALSE(seen.deleted);
    window->on_message = nullptr;
    DestroyWindow(window->GetHWND());
  });
}

}  // namespace
