// The real main window with its catalogue page, as a desktop user meets it,
// on a display with a window manager and on one without: while a modal
// window is open the page takes no click and no key, and every edge and
// corner of the borderless window resizes it, over the browser too.
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "cef/main_window/bitmap_control.h"
#include "cef/peripheral/peripheral_windows.h"
#include "cef/peripheral/setting_form.h"
#include "platform/os/window_calls.h"
#include "platform/ui/window/win_api.h"
#include "tests/cef/main_window/main_window_fixture.h"
#include "tests/platform/ui/gtk/screen_pixel.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/support/own_home.h"
#include "tests/support/own_desktop.h"
// Last: Xlib's macros clash with the headers above.
#include <gdk/gdkx.h>

namespace {

using gtktest::ScreenPixel;

using testsupport::MainWindow;
using testsupport::MainWorld;
using testsupport::RunLoopUntil;
using testsupport::RunMainWindowTest;

std::string ShotDir() { return testsupport::ProcessFolder("screenshots"); }

void SaveScreen(const std::string& name) {
  std::system(("mkdir -p " + ShotDir() + " && import -window root " + ShotDir() + "/" + name + ".png").c_str());
}

void Xdotool(const std::string& args) { EXPECT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }

// The loop served for a while, so that the window sees what the X server
// has for it (the test body runs on the UI thread).
void Serve(int ms) { RunLoopUntil([] { return false; }, ms); }

// The whole process runs on one desktop, with or without a window manager
// (CTest runs the program once each way): GTK keeps what it learned of a
// display's window manager for the life of the process, so a manager started
// and ended per test left later tests' windows unmapped under the next one.
class MainWindowDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::UseOwnDesktop()) << "no desktop " << testsupport::WantedWindowManager();
  }
  std::string Tag() const { return testsupport::DesktopName(); }
};

// A client point of the main window on the screen.
std::pair<int, int> OnScreen(HWND hwnd, int x, int y) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  return {rect.left + x, rect.top + y};
}

TEST_F(MainWindowDesktop, WhileAModalWindowIsOpenThePageTakesNoClickAndNoKey) {
  RunMainWindowTest([&] {
    MainWindow window(u"");
    ASSERT_TRUE(window.WaitForPage(MainWorld().Page("/quellora/")));
    // The page counts what reaches it; a text box of its own has the focus.
    ASSERT_EQ(window.Evaluate("window.presses = 0; window.keys = 0;"
                              " document.addEventListener('mousedown', function() { presses++; }, true);"
                              " document.addEventListener('keydown', function() { keys++; }, true);"
                              " var box = document.createElement('input'); box.id = 'probe';"
                              " box.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:100%;z-index:2147483647';"
                              " document.body.appendChild(box); 'ok'"),
              "ok");
    GtkWidget* view = GTK_WIDGET(window.View());
    // The view takes the size the window's layout asks for on GTK's next
    // frame; under load that frame can come after the page's first load
    // ended, while the view still has its first 1 x 1 size, and a point
    // taken from that size lies on the title bar.
    GtkAllocation size{};
    ASSERT_TRUE(RunLoopUntil([&] {
      gtk_widget_get_allocation(view, &size);
      return size.width > 100 && size.height > 100;
    })) << "the page's view was not given its size: " << size.width << " x " << size.height;
    // A point of the page far from the middle, where the settings window
    // will not lie.
    auto [px, py] = OnScreen(window.hwnd(), size.x + 40, size.y + size.height - 40);
    Xdotool("mousemove --sync " + std::to_string(px) + " " + std::to_string(py) + " click 1");
    ASSERT_TRUE(RunLoopUntil([&] { return window.Evaluate("String(presses)") == "1"; }, 15000))
        << "the page does not take clicks even without a modal window";
    Xdotool("type --delay 40 ab");
    ASSERT_TRUE(RunLoopUntil([&] { return window.Evaluate("String(keys)") == "2"; }, 15000))
        << "the page does not take keys even without a modal window";

    SettingForm* settings = ShowSettingsWindow(window.hwnd());
    ASSERT_NE(settings, nullptr);
    HWND modal = settings->GetHWND();
    Serve(500);
    ASSERT_FALSE(IsWindowEnabled(window.hwnd()));
    // A click on the page and keys sent to the main window itself.
    Xdotool("mousemove --sync " + std::to_string(px) + " " + std::to_string(py) + " click 1");
    Serve(500);
    GtkWidget* top = gtk_widget_get_toplevel(view);
    Xdotool("windowfocus " + std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(top))) + " type --delay 40 cd");
    Serve(800);
    EXPECT_EQ(window.Evaluate("String(presses)"), "1");
    EXPECT_EQ(window.Evaluate("String(keys)"), "2");
    EXPECT_EQ(window.Evaluate("document.getElementById('probe').value"), "ab");
    // The click went to the settings window instead: it is in front, with
    // the focus.
    EXPECT_TRUE(RunLoopUntil([&] { return GetForegroundWindow() == modal; }, 5000));
    SaveScreen("page-blocked-under-settings-" + Tag());
    DestroyWindow(modal);
    Serve(300);
    EXPECT_TRUE(IsWindowEnabled(window.hwnd()));
  });
}

// The window's rectangle after the pointer dragged from a screen point by
// (dx, dy) with the left button down, step by step as a hand does.
RECT Drag(HWND hwnd, int x, int y, int dx, int dy) {
  Xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
  Serve(200);
  Xdotool("mousedown 1");
  Serve(300);
  for (int step = 1; step <= 4; ++step) {
    Xdotool("mousemove --sync " + std::to_string(x + dx * step / 4) + " " + std::to_string(y + dy * step / 4));
    Serve(150);
  }
  Xdotool("mouseup 1");
  RECT before{}, now{};
  GetWindowRect(hwnd, &before);
  // Settled: the rectangle no longer changes.
  for (int i = 0; i < 20; ++i) {
    Serve(150);
    GetWindowRect(hwnd, &now);
    if (now.left == before.left && now.top == before.top && now.right == before.right && now.bottom == before.bottom &&
        i > 2)
      break;
    before = now;
  }
  return now;
}

TEST_F(MainWindowDesktop, EveryEdgeAndCornerResizesTheWindowOverTheBrowserToo) {
  RunMainWindowTest([&] {
    MainWindow window(u"");
    ASSERT_TRUE(window.WaitForPage(MainWorld().Page("/quellora/")));
    struct Edge {
      const char* name;
      double fx, fy;  // where on the window: 0 left/top edge, 1 right/bottom edge, 0.5 middle
      int dx, dy;
      int left, top, right, bottom;  // which sides follow the pointer
    } edges[] = {
        {"left", 0, 0.5, 40, 0, 1, 0, 0, 0},          {"right", 1, 0.5, -40, 0, 0, 0, 1, 0},
        {"top", 0.5, 0, 0, 30, 0, 1, 0, 0},           {"bottom", 0.5, 1, 0, -30, 0, 0, 0, 1},
        {"top-left", 0, 0, -30, -20, 1, 1, 0, 0},     {"top-right", 1, 0, 30, -20, 0, 1, 1, 0},
        {"bottom-left", 0, 1, -30, 20, 1, 0, 0, 1},   {"bottom-right", 1, 1, 30, 20, 0, 0, 1, 1},
    };
    for (const Edge& e : edges) {
      SCOPED_TRACE(e.name);
      SetWindowPos(window.hwnd(), nullptr, 200, 120, 1100, 720, SWP_NOZORDER);
      Serve(500);
      RECT before{};
      GetWindowRect(window.hwnd(), &before);
      ASSERT_EQ(before.right - before.left, 1100);
      // One pixel inside the window's edge.
      int x = e.fx == 0 ? before.left + 1 : e.fx == 1 ? before.right - 2 : (before.left + before.right) / 2;
      int y = e.fy == 0 ? before.top + 1 : e.fy == 1 ? before.bottom - 2 : (before.top + before.bottom) / 2;
      RECT after = Drag(window.hwnd(), x, y, e.dx, e.dy);
      auto near = [](long got, long want) { return std::abs(got - want) <= 3; };
      EXPECT_TRUE(near(after.left, before.left + (e.left ? e.dx : 0))) << after.left << " from " << before.left;
      EXPECT_TRUE(near(after.right, before.right + (e.right ? e.dx : 0))) << after.right << " from " << before.right;
      EXPECT_TRUE(near(after.top, before.top + (e.top ? e.dy : 0))) << after.top << " from " << before.top;
      EXPECT_TRUE(near(after.bottom, before.bottom + (e.bottom ? e.dy : 0))) << after.bottom << " from " << before.bottom;
      // The browser follows the window.
      GtkAllocation view{};
      gtk_widget_get_allocation(GTK_WIDGET(window.View()), &view);
      EXPECT_TRUE(near(view.x + view.width, after.right - after.left)) << view.x + view.width;
      if (std::string(e.name) == "bottom-right") SaveScreen("resized-bottom-right-" + Tag());
    }
  });
}

TEST_F(MainWindowDesktop, ABitmapControlDrawsTheBitmapItHoldsOverWhatTheKitDraws) {
  testsupport::RunOnUiThread([&] {
    ASSERT_TRUE(testsupport::StartKitWithProgramSkin());
    auto* window = new uitest::TestWindow(u"cef", u"DiskAllertWnd.xml", u"BitmapTest");
    ASSERT_NE(window->Create(nullptr, u"位图", WS_POPUP, 0, false), nullptr);
    window->SetPos(ui::UiRect(300, 200, 660, 442), false, SWP_NOZORDER);
    auto* control = new BitmapControl();
    control->SetFloat(true);
    control->SetBkColor(u"#FF00A000");
    window->GetRoot()->Add(control);
    control->SetFloatPos(ui::UiRect(100, 80, 164, 144));
    // A 48 x 48 bitmap: opaque blue with a red square in its middle; the
    // control is 64 x 64, so its green background shows right and below.
    auto pixels = std::make_shared<BitmapPixels>();
    pixels->width = 48;
    pixels->height = 48;
    pixels->argb.assign(48 * 48, 0xFF0000D0u);
    for (int y = 16; y < 32; ++y)
      for (int x = 16; x < 32; ++x) pixels->argb[y * 48 + x] = 0xFFD00000u;
    window->ShowWindow(true, true);
    RunLoopUntil([] { return false; }, 300);
    auto at = [&](int x, int y) {
      uigtk::FlushDrawing();
      return ScreenPixel(300 + x, 200 + y);
    };
    auto near = [](uint32_t a, uint32_t b) {
      for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 24) return false;
      return true;
    };
    EXPECT_TRUE(near(at(104, 84), 0x00A000)) << std::hex << at(104, 84);
    control->SetBitmap(pixels);
    RunLoopUntil([] { return false; }, 300);
    EXPECT_TRUE(near(at(104, 84), 0x0000D0)) << std::hex << at(104, 84);
    EXPECT_TRUE(near(at(124, 104), 0xD00000)) << std::hex << at(124, 104);
    EXPECT_TRUE(near(at(160, 140), 0x00A000)) << std::hex << at(160, 140);
    SaveScreen("bitmap-control-" + Tag());
    // Taken away, the kit's own drawing shows again.
    control->SetBitmap(nullptr);
    RunLoopUntil([] { return false; }, 300);
    EXPECT_TRUE(near(at(124, 104), 0x00A000)) << std::hex << at(124, 104);
    window->DestroyNow();
    testsupport::StopKitWithProgramSkin();
  });
}

// A window manager gives the focus to a pressed window before it passes the
// press on: for a moment the activation has left every window of ours,
// and the kit says so (the focus went to no window of ours). The search
// drop-down under the pointer is the one being pressed into and stays; with
// the pointer elsewhere it closes.
TEST_F(MainWindowDesktop, TheDropDownUnderThePointerStaysWhileTheFocusIsOnItsWayToIt) {
  RunMainWindowTest([&] {
    MainWindow window(u"");
    ASSERT_TRUE(window.WaitForPage(MainWorld().Page("/quellora/")));
    // A window that is not the kit's, far from the drop-down, to take the focus.
    GtkWidget* foreign = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(foreign), FALSE);
    gtk_window_move(GTK_WINDOW(foreign), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(foreign), 60, 60);
    gtk_widget_show(foreign);
    ASSERT_TRUE(RunLoopUntil([&] { return gtk_widget_get_mapped(foreign); }, 5000));
    const std::string foreign_xid = std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(foreign)));
    // The kit hides a pop-up for a lost focus in the same step in which it
    // clears its foreground window, so once that is seen a pop-up still up
    // stays.
    auto focus_foreign = [&] {
      Xdotool("windowfocus --sync " + foreign_xid);
      return RunLoopUntil([] { return GetForegroundWindow() == nullptr; });
    };
    auto foreground_is = [&](HWND hwnd) { return RunLoopUntil([&] { return GetForegroundWindow() == hwnd; }); };
    // The title bar's search box, pressed as a user does: the window takes
    // the activation, the box the keyboard.
    auto [bx, by] = OnScreen(window.hwnd(), 235, 26);
    const std::string press_box = "mousemove --sync " + std::to_string(bx) + " " + std::to_string(by) + " click 1";

    // Typed text brings the drop-down (after the typing pause, which then
    // has passed).
    Xdotool(press_box);
    ASSERT_TRUE(foreground_is(window.hwnd()));
    Xdotool("type --delay 40 pdf");
    HWND list = nullptr;
    ASSERT_TRUE(RunLoopUntil([&] { return (list = FindWindowW(u"SearchList", nullptr)) && IsWindowVisible(list); }))
        << "no search drop-down";
    ASSERT_TRUE(foreground_is(window.hwnd()));
    RECT rect{};
    GetWindowRect(list, &rect);
    const int cx = (rect.left + rect.right) / 2, cy = rect.top + 17;
    Xdotool("mousemove --sync " + std::to_string(cx) + " " + std::to_string(cy));
    ASSERT_TRUE(focus_foreign()) << "the kit did not hear that the focus left its windows";
    EXPECT_TRUE(IsWindowVisible(list)) << "the drop-down under the pointer closed before the press reached it";
    SaveScreen("drop-down-stays-while-the-focus-is-away-" + Tag());
    // The press arrives and activates the drop-down: it stays.
    Xdotool("click 1");
    EXPECT_TRUE(foreground_is(list));
    EXPECT_TRUE(IsWindowVisible(list));

    // The box pressed again (a box holding text takes no typing pause), the
    // pointer elsewhere: the focus leaving closes the drop-down.
    Xdotool(press_box);
    ASSERT_TRUE(foreground_is(window.hwnd()));
    ASSERT_TRUE(IsWindowVisible(list));
    Xdotool("mousemove --sync 30 30");
    ASSERT_TRUE(focus_foreign());
    EXPECT_FALSE(IsWindowVisible(list)) << "the drop-down stays open after the focus left for another program";
    SaveScreen("drop-down-closed-when-the-focus-left-" + Tag());
    gtk_widget_destroy(foreign);
  });
}

}  // namespace
