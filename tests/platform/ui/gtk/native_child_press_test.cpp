// Presses into a native child of a kit window (a browser view in the
// program; a GTK entry here), made with the pointer: the window is told that
// the child took its keyboard (WM_KILLFOCUS with the child's handle) once per
// move of the keyboard into it, an inactive window is activated first, and
// the child still gets the press. A press held on the caption leaves the
// window active. On a bare display and under a window manager.
#include <gtk/gtk.h>

#include <vector>

#include "platform/ui/window/win_api.h"
#include "platform/ui/window/window.h"
#include "tests/platform/ui/gtk/gtk_test_support.h"
#include "tests/support/own_desktop.h"

namespace ui {
HWND GetForegroundKitWindow();
}

namespace {

class NativeChildPressTest : public gtktest::GtkKitTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::UseOwnDesktop()) << "no desktop " << testsupport::WantedWindowManager();
    gtktest::GtkKitTest::SetUp();
  }
};

// A child of the window's own native container, as the browser host puts
// its views there; it counts the presses it gets.
GtkWidget* PutNativeChild(HWND window, int x, int y, int* presses) {
  GtkWidget* entry = gtk_entry_new();
  g_signal_connect(entry, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer count) -> gboolean {
                     ++*static_cast<int*>(count);
                     return FALSE;
                   }),
                   presses);
  gtk_fixed_put(GTK_FIXED(uigtk::NativeContainerOf(window)), entry, x, y);
  gtk_widget_set_size_request(entry, 160, 30);
  gtk_widget_show(entry);
  return entry;
}

bool Click(int x, int y) {
  return gtktest::Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
}

TEST_F(NativeChildPressTest, APressIntoANativeChildActivatesTheWindowAndTellsItTheKeyboardLeft) {
  uitest::RunOnUi([] {
    uitest::TestWindow* window = gtktest::OpenShown(u"main.xml", u"有子窗口", ui::UiRect(100, 100, 520, 420));
    uitest::TestWindow* other = gtktest::OpenShown(u"main.xml", u"另一个窗口", ui::UiRect(700, 100, 1120, 420));
    std::vector<WPARAM> lost;
    window->on_message = [&lost](UINT msg, WPARAM wparam, LPARAM, bool&) -> LRESULT {
      if (msg == WM_KILLFOCUS) lost.push_back(wparam);
      return 0;
    };
    int presses = 0;
    GtkWidget* child = PutNativeChild(window->GetHWND(), 100, 200, &presses);
    gtktest::Settle(300);
    ASSERT_EQ(ui::GetForegroundKitWindow(), other->GetHWND());
    ui::Control* edit = window->FindControl(u"edit");
    edit->SetFocus();
    ASSERT_EQ(window->GetFocusControl(), edit);
    lost.clear();

    Click(100 + 180, 100 + 215);
    ASSERT_TRUE(uitest::Pump([&presses] { return presses == 1; })) << "the child did not get the press";
    EXPECT_EQ(ui::GetForegroundKitWindow(), window->GetHWND()) << "the press did not activate its window";
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0], reinterpret_cast<WPARAM>(child));
    EXPECT_EQ(window->GetFocusControl(), nullptr) << "the kit's box kept the focus the child took";

    // The keyboard is in the child already: nothing more to tell.
    Click(100 + 200, 100 + 215);
    ASSERT_TRUE(uitest::Pump([&] { return presses == 2; }));
    gtktest::Settle(200);
    EXPECT_EQ(lost.size(), 1u);

    // A press on the window's own surface, then into the child again.
    Click(100 + 300, 100 + 15);
    gtktest::Settle(200);
    gtk_window_set_focus(GTK_WINDOW(gtk_widget_get_toplevel(child)), nullptr);
    Click(100 + 180, 100 + 215);
    ASSERT_TRUE(uitest::Pump([&] { return presses == 3; }));
    EXPECT_EQ(lost.size(), 2u);

    // A press into the kit's own editor of an inactive window activates it
    // too, and tells nothing of the keyboard.
    edit->SetFocus();
    other->ActivateNow();
    gtktest::Settle(200);
    ASSERT_EQ(ui::GetForegroundKitWindow(), other->GetHWND());
    size_t told = lost.size();
    auto [ex, ey] = gtktest::ScreenCenter(window, edit);
    Click(ex, ey);
    EXPECT_TRUE(uitest::Pump([&] { return ui::GetForegroundKitWindow() == window->GetHWND(); }))
        << "a press into the box's editor left its window inactive";
    EXPECT_EQ(lost.size(), told);
    window->on_message = nullptr;
    DestroyWindow(window->GetHWND());
    DestroyWindow(other->GetHWND());
    gtktest::Settle(200);
  });
}

// A press held on the caption starts the window manager's move, whose grab
// takes the keyboard for a while: GTK reports the window inactive
// meanwhile, though the focus stays in it. The window stays the kit's
// foreground window and is told of no loss, as on Windows.
TEST_F(NativeChildPressTest, APressHeldOnTheCaptionLeavesTheWindowActive) {
  uitest::RunOnUi([] {
    uitest::TestWindow* window = gtktest::OpenShown(u"main.xml", u"标题栏", ui::UiRect(100, 100, 520, 420));
    GtkWindow* gtk_window = GTK_WINDOW(uigtk::GtkWindowOf(window->GetHWND()));
    ASSERT_TRUE(uitest::Pump([&] { return gtk_window_is_active(gtk_window); }));
    ASSERT_EQ(ui::GetForegroundKitWindow(), window->GetHWND());
    std::vector<WPARAM> lost;
    window->on_message = [&lost](UINT msg, WPARAM wparam, LPARAM, bool&) -> LRESULT {
      if (msg == WM_KILLFOCUS) lost.push_back(wparam);
      return 0;
    };
    ASSERT_TRUE(gtktest::Xdotool({"mousemove", "--sync", "300", "115", "mousedown", "1"}));
    // Under a window manager its grab shows as the window going inactive.
    if (!testsupport::WantedWindowManager().empty())
      EXPECT_TRUE(uitest::Pump([&] { return !gtk_window_is_active(gtk_window); })) << "no grab seen";
    // The kit judges a focus-out in an idle turn: one turn later it has.
    bool idle_ran = false;
    g_idle_add(
        +[](gpointer ran) -> gboolean {
          *static_cast<bool*>(ran) = true;
          return G_SOURCE_REMOVE;
        },
        &idle_ran);
    ASSERT_TRUE(uitest::Pump([&] { return idle_ran; }));
    EXPECT_EQ(ui::GetForegroundKitWindow(), window->GetHWND()) << "the press on the caption deactivated the window";
    EXPECT_TRUE(gtktest::Xdotool({"mouseup", "1"}));
    EXPECT_TRUE(uitest::Pump([&] { return gtk_window_is_active(gtk_window); }));
    gtktest::Settle(200);
    EXPECT_EQ(ui::GetForegroundKitWindow(), window->GetHWND());
    EXPECT_TRUE(lost.empty()) << "told of a focus loss, first to " << (lost.empty() ? 0 : lost[0]);
    window->on_message = nullptr;
    DestroyWindow(window->GetHWND());
    gtktest::Settle(200);
  });
}

}  // namespace
