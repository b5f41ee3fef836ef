// Windows that a modal window disabled, as a desktop user meets them, with
// a window manager on the display and without one: activating or raising
// the owner brings the top of its modal chain (a kit window, a message box)
// to the front with the focus; owned windows of owned windows stay above
// them; nothing stays hot, pushed or showing its tooltip under a modal
// window; message boxes show the icon of their flag.
#include <gtk/gtk.h>

#include "platform/os/window_calls.h"
#include "platform/ui/base/framework_thread.h"
#include "platform/ui/control/box.h"
#include "platform/ui/control/button.h"
#include "platform/ui/shell/message_box_icon.h"
#include "platform/ui/shell/win_shell.h"
#include "platform/ui/window/win_api.h"
#include "tests/platform/ui/gtk/gtk_test_support.h"
#include "tests/support/open_message_box.h"
#include "tests/support/own_desktop.h"

namespace {

using gtktest::Near;
using gtktest::Settle;
using gtktest::ScreenPixel;

constexpr uint32_t kGreen = 0x00A000, kRed = 0xD00000, kBlue = 0x0000D0;

std::string ShotDir() { return std::string(UI_GTK_SCREENSHOT_DIR) + "/modal"; }

void SaveScreen(const std::string& name) {
  g_mkdir_with_parents(ShotDir().c_str(), 0755);
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (!pixbuf) return;
  gdk_pixbuf_save(pixbuf, (ShotDir() + "/" + name + ".png").c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
}

std::u16string Colour(uint32_t rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "#FF%06X", rgb);
  return std::u16string(text, text + 9);
}

// A kit window of one colour at a screen rectangle, owned by `owner`; the
// colour shows below the layout's controls (from 230 pixels down).
uitest::TestWindow* Plain(const std::u16string& class_name, uint32_t rgb, const ui::UiRect& rect, HWND owner,
                          DWORD ex_style = 0) {
  auto* window = new uitest::TestWindow(u"gtk", u"main.xml", class_name);
  EXPECT_NE(window->Create(owner, class_name.c_str(), WS_POPUP, ex_style, true), nullptr);
  window->GetRoot()->SetBkColor(Colour(rgb));
  window->SetPos(rect, false, SWP_NOZORDER);
  return window;
}

GtkWindow* GtkOf(ui::Window* window) { return GTK_WINDOW(uigtk::GtkWindowOf(window->GetHWND())); }

bool Click(int x, int y) {
  return gtktest::Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
}

// The open message box (a native dialog), or null.
GtkWindow* OpenMessageBox() {
  GtkMessageDialog* box = testsupport::OpenMessageBox();
  return box ? GTK_WINDOW(box) : nullptr;
}

// Pixels of what the screen shows where a message box lies that are near
// `colour`; the picture saved as `shot` when given.
int BoxPixelsNear(GtkWindow* box, uint32_t colour, const std::string& shot = std::string()) {
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(box)), &x, &y);
  int w = gtk_widget_get_allocated_width(GTK_WIDGET(box)), h = gtk_widget_get_allocated_height(GTK_WIDGET(box));
  GdkPixbuf* seen = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, w, h);
  if (!seen) return -1;
  if (!shot.empty()) {
    g_mkdir_with_parents(ShotDir().c_str(), 0755);
    gdk_pixbuf_save(seen, (ShotDir() + "/" + shot + ".png").c_str(), "png", nullptr, nullptr);
  }
  int count = 0;
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px) {
      const guchar* p =
          gdk_pixbuf_get_pixels(seen) + py * gdk_pixbuf_get_rowstride(seen) + px * gdk_pixbuf_get_n_channels(seen);
      if (Near((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2], colour, 16)) ++count;
    }
  g_object_unref(seen);
  return count;
}

// Each case runs on a display with a window manager and on one without: CTest
// runs the program twice (plain and "wm."), since a display does not change
// its manager while a process runs (GTK keeps what it learned of the manager).
class ModalWindows : public gtktest::GtkKitTest {
 protected:
  void SetUp() override {
    gtktest::GtkKitTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(testsupport::UseOwnDesktop()) << "no desktop " << testsupport::WantedWindowManager();
  }
  std::string Tag() const { return testsupport::DesktopName(); }
};

TEST_F(ModalWindows, RaisingTheOwnerBringsItsModalWindowToTheFrontWithTheFocus) {
  uitest::RunOnUi([&] {
    uitest::TestWindow* main = Plain(u"OwnerWindow", kGreen, ui::UiRect(100, 80, 620, 480), nullptr);
    main->ShowWindow(true, true);
    Settle(300);
    uitest::TestWindow* modal = Plain(u"ModalWindow", kRed, ui::UiRect(400, 300, 800, 600), main->GetHWND());
    modal->ShowModalFake(main->GetHWND());
    Settle(300);
    // As a second start does: the owner restored and raised.
    ShowWindow(main->GetHWND(), SW_RESTORE);
    SetForegroundWindow(main->GetHWND());
    EXPECT_TRUE(uitest::Pump([&] { return GetForegroundWindow() == modal->GetHWND(); }));
    EXPECT_TRUE(uitest::Pump([&] { return gtk_window_is_active(GtkOf(modal)); }));
    Settle(300);
    EXPECT_TRUE(Near(ScreenPixel(450, 350), kRed)) << std::hex << ScreenPixel(450, 350);
    // A click on the disabled owner, where the modal window leaves it
    // bare: the modal window comes forward, the owner takes nothing.
    bool owner_clicked = false;
    main->on_message = [&](UINT msg, WPARAM, LPARAM, bool&) -> LRESULT {
      if (msg == WM_LBUTTONDOWN) owner_clicked = true;
      return 0;
    };
    SetForegroundWindow(modal->GetHWND());
    ASSERT_TRUE(Click(200, 150));
    Settle(300);
    EXPECT_TRUE(uitest::Pump([&] { return GetForegroundWindow() == modal->GetHWND(); }));
    EXPECT_TRUE(uitest::Pump([&] { return gtk_window_is_active(GtkOf(modal)); }));
    EXPECT_TRUE(Near(ScreenPixel(450, 350), kRed)) << std::hex << ScreenPixel(450, 350);
    EXPECT_FALSE(owner_clicked);
    SaveScreen("modal-over-raised-owner-" + Tag());
    main->on_message = nullptr;
    main->DestroyNow();
  });
}

TEST_F(ModalWindows, AMessageBoxOfAModalWindowStaysInFrontWhenTheMainWindowIsRaised) {
  uitest::RunOnUi([&] {
    uitest::TestWindow* main = Plain(u"OwnerWindow", kGreen, ui::UiRect(100, 80, 900, 680), nullptr);
    main->ShowWindow(true, true);
    Settle(300);
    uitest::TestWindow* modal = Plain(u"ModalWindow", kRed, ui::UiRect(200, 150, 800, 600), main->GetHWND());
    modal->ShowModalFake(main->GetHWND());
    Settle(300);
    bool checked = false;
    nbase::ThreadManager::PostTask(0, [&] {
      ASSERT_TRUE(uitest::Pump([] { return OpenMessageBox() != nullptr; }));
      GtkWindow* box = OpenMessageBox();
      Settle(300);
      ShowWindow(main->GetHWND(), SW_RESTORE);
      SetForegroundWindow(main->GetHWND());
      EXPECT_TRUE(uitest::Pump([&] { return gtk_window_is_active(box); }));
      Settle(400);
      int x = 0, y = 0;
      gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(box)), &x, &y);
      int w = gtk_widget_get_allocated_width(GTK_WIDGET(box)), h = gtk_widget_get_allocated_height(GTK_WIDGET(box));
      // Where the box lies the user sees the box, not the windows below.
      int uncovered = 0;
      for (int px : {x + 6, x + w / 2, x + w - 6})
        for (int py : {y + 6, y + h - 6}) {
          uint32_t seen = ScreenPixel(px, py);
          if (Near(seen, kGreen, 40) || Near(seen, kRed, 40)) ++uncovered;
        }
      EXPECT_EQ(uncovered, 0);
      SaveScreen("message-box-over-raised-main-" + Tag());
      checked = true;
      gtk_dialog_response(GTK_DIALOG(box), IDOK);
    });
    EXPECT_EQ(MessageBoxW(modal->GetHWND(), u"以下链接未能添加到下载：", u"岚柏软件管家", MB_OK), IDOK);
    EXPECT_TRUE(checked);
    // Back from the box: the modal window has the focus again.
    EXPECT_TRUE(uitest::Pump([&] { return GetForegroundWindow() == modal->GetHWND(); }));
    main->DestroyNow();
  });
}

TEST_F(ModalWindows, AWindowOwnedByAnOwnedWindowStaysAboveItWhenTheMainWindowIsRaised) {
  uitest::RunOnUi([&] {
    // The carousel: an overlay owned by the main window, its picture owned
    // by the overlay.
    uitest::TestWindow* main = Plain(u"OwnerWindow", kGreen, ui::UiRect(100, 80, 900, 680), nullptr);
    main->ShowWindow(true, true);
    Settle(300);
    uitest::TestWindow* overlay = Plain(u"SwiperOverlay", kBlue, ui::UiRect(100, 80, 900, 680), main->GetHWND());
    overlay->ShowWindow(true, true);
    uitest::TestWindow* picture =
        Plain(u"SwiperImage", kRed, ui::UiRect(300, 200, 700, 500), overlay->GetHWND(), WS_EX_TOOLWINDOW);
    picture->ShowWindow(true, true);
    Settle(300);
    ASSERT_TRUE(Near(ScreenPixel(500, 460), kRed)) << std::hex << ScreenPixel(500, 460);
    ShowWindow(main->GetHWND(), SW_RESTORE);
    SetForegroundWindow(main->GetHWND());
    Settle(400);
    EXPECT_TRUE(Near(ScreenPixel(500, 460), kRed)) << std::hex << ScreenPixel(500, 460);
    EXPECT_TRUE(Near(ScreenPixel(150, 600), kBlue)) << std::hex << ScreenPixel(150, 600);
    // A click on the overlay brings the overlay forward: its picture stays
    // above it.
    ASSERT_TRUE(Click(150, 600));
    Settle(400);
    EXPECT_TRUE(Near(ScreenPixel(500, 460), kRed)) << std::hex << ScreenPixel(500, 460);
    SaveScreen("carousel-picture-over-overlay-" + Tag());
    main->DestroyNow();
  });
}

TEST_F(ModalWindows, NothingStaysHotPushedOrShowsItsTooltipUnderAModalWindow) {
  uitest::RunOnUi([&] {
    uitest::TestWindow* main = gtktest::OpenShown(u"main.xml", u"测试窗口", ui::UiRect(100, 80, 520, 400));
    auto* button = dynamic_cast<ui::Button*>(main->FindControl(u"btn"));
    ASSERT_NE(button, nullptr);
    auto [bx, by] = gtktest::ScreenCenter(main, button);
    uint32_t normal = ScreenPixel(bx - 30, by);
    // Hot under the pointer.
    ASSERT_TRUE(gtktest::MoveMouse(bx - 30, by));
    Settle(300);
    uint32_t hot = ScreenPixel(bx - 30, by);
    ASSERT_FALSE(Near(hot, normal, 8)) << std::hex << hot << " " << normal;
    // A modal window opens (as from a key or a timer) and the pointer goes
    // over to it; once it has closed, the button is back to normal.
    uitest::TestWindow* modal = Plain(u"ModalWindow", kRed, ui::UiRect(600, 100, 900, 400), main->GetHWND());
    modal->ShowModalFake(main->GetHWND());
    Settle(300);
    ASSERT_TRUE(gtktest::MoveMouse(750, 250));
    Settle(200);
    modal->DestroyNow();
    Settle(300);
    EXPECT_TRUE(Near(ScreenPixel(bx - 30, by), normal, 8)) << std::hex << ScreenPixel(bx - 30, by);
    EXPECT_TRUE(uitest::Pump([&] { return GetForegroundWindow() == main->GetHWND(); }));
    SaveScreen("button-normal-after-modal-" + Tag());

    // Pushed: pressed when the modal window opens.
    ASSERT_TRUE(gtktest::MoveMouse(bx - 30, by));
    ASSERT_TRUE(gtktest::Xdotool({"mousedown", "1"}));
    Settle(300);
    uint32_t pushed = ScreenPixel(bx - 30, by);
    ASSERT_FALSE(Near(pushed, hot, 8)) << std::hex << pushed;
    modal = Plain(u"ModalWindow", kRed, ui::UiRect(600, 100, 900, 400), main->GetHWND());
    modal->ShowModalFake(main->GetHWND());
    Settle(200);
    ASSERT_TRUE(gtktest::MoveMouse(750, 250));
    ASSERT_TRUE(gtktest::Xdotool({"mouseup", "1"}));
    Settle(200);
    modal->DestroyNow();
    Settle(300);
    EXPECT_TRUE(Near(ScreenPixel(bx - 30, by), normal, 8)) << std::hex << ScreenPixel(bx - 30, by);

    // A tooltip up over the text box goes when a modal window opens.
    ui::Control* edit = main->FindControl(u"edit");
    auto [ex, ey] = gtktest::ScreenCenter(main, edit);
    auto tooltip_shown = [] {
      bool shown = false;
      GList* all = gtk_window_list_toplevels();
      for (GList* item = all; item; item = item->next)
        if (g_str_equal(G_OBJECT_TYPE_NAME(item->data), "GtkTooltipWindow") && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
          shown = true;
      g_list_free(all);
      return shown;
    };
    ASSERT_TRUE(gtktest::MoveMouse(ex, ey));
    ASSERT_TRUE(gtktest::MoveMouse(ex + 2, ey));
    ASSERT_TRUE(uitest::Pump(tooltip_shown, 10000));
    modal = Plain(u"ModalWindow", kRed, ui::UiRect(600, 100, 900, 400), main->GetHWND());
    modal->ShowModalFake(main->GetHWND());
    EXPECT_TRUE(uitest::Pump([&] { return !tooltip_shown(); }, 5000));
    SaveScreen("no-tooltip-under-modal-" + Tag());
    modal->DestroyNow();
    main->DestroyNow();
  });
}

TEST_F(ModalWindows, MessageBoxesShowTheIconOfTheirFlag) {
  uitest::RunOnUi([&] {
    struct Case {
      const char* name;
      UINT type;
    } cases[] = {{"error", MB_OK | MB_ICONERROR},
                 {"warning", MB_OK | MB_ICONWARNING},
                 {"question", MB_YESNO | MB_ICONQUESTION},
                 {"information", MB_OK | MB_ICONINFORMATION}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      int icon_pixels = -1;
      nbase::ThreadManager::PostTask(0, [&] {
        ASSERT_TRUE(uitest::Pump([] { return OpenMessageBox() != nullptr; }));
        GtkWindow* box = OpenMessageBox();
        Settle(400);
        icon_pixels = BoxPixelsNear(box, uishell::MessageBoxIconColour(c.type),
                                    std::string("message-box-") + c.name + "-" + Tag());
        gtk_dialog_response(GTK_DIALOG(box), IDOK);
      });
      MessageBoxW(nullptr, u"初始化网络失败", u"岚柏软件管家", c.type);
      // A disc or triangle some 40 pixels across, in the flag's colour.
      EXPECT_GT(icon_pixels, 500);
    }
    // Without a flag, no icon: no pixel of any icon colour.
    int icon_pixels = -1;
    nbase::ThreadManager::PostTask(0, [&] {
      ASSERT_TRUE(uitest::Pump([] { return OpenMessageBox() != nullptr; }));
      GtkWindow* box = OpenMessageBox();
      Settle(400);
      icon_pixels = 0;
      for (UINT flag : {MB_ICONERROR, MB_ICONWARNING, MB_ICONQUESTION})
        icon_pixels += BoxPixelsNear(box, uishell::MessageBoxIconColour(flag));
      gtk_dialog_response(GTK_DIALOG(box), IDOK);
    });
    MessageBoxW(nullptr, u"请先加入下载链接！", u"岚柏软件管家", MB_OK);
    EXPECT_EQ(icon_pixels, 0);
  });
}

}  // namespace
