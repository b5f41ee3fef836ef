// Kit windows on a real display: what they draw, and pointer and keyboard
// input sent by xdotool reaching the kit's events; menus and toasts.
#include <gtk/gtk.h>

#include "platform/ui/control/button.h"
#include "platform/ui/control/list.h"
#include "platform/ui/control/progress.h"
#include "platform/ui/control/rich_edit.h"
#include "platform/ui/nim_comp/menu.h"
#include "platform/ui/nim_comp/shadow_wnd_base.h"
#include "platform/ui/nim_comp/toast.h"
#include "platform/ui/nim_comp/windows_manager.h"
#include "platform/os/window_calls.h"
#include "platform/ui/shell/win_shell.h"
#include "tests/platform/ui/gtk/gtk_test_support.h"

namespace {

using gtktest::Settle;
using gtktest::ScreenPixel;
using gtktest::Shot;

constexpr int kLeft = 100, kTop = 80;

using gtktest::Near;

uitest::TestWindow* OpenMain() {
  return gtktest::OpenShown(u"main.xml", u"测试窗口", ui::UiRect(kLeft, kTop, kLeft + 420, kTop + 320));
}

using GtkBackendTest = gtktest::GtkKitTest;

TEST_F(GtkBackendTest, DrawsTextImagesRingAndButtonStatesAsClicked) {
  uitest::RunOnUi([] {
    uitest::TestWindow* window = OpenMain();
    HWND hwnd = window->GetHWND();
    ui::Control* btn = window->FindControl(u"btn");
    ui::Control* png = window->FindControl(u"png");
    ui::Control* svg = window->FindControl(u"svg");
    ui::Control* ring = window->FindControl(u"ring");
    ui::Control* title = window->FindControl(u"title");
    std::vector<std::u16string> clicked;
    window->GetRoot()->AttachBubbledEvent(ui::kEventClick, [&](ui::EventArgs* args) {
      clicked.push_back(args->pSender->GetName());
      return true;
    });
    auto [bx, by] = gtktest::ScreenCenter(window, btn);
    ASSERT_TRUE(gtktest::MoveMouse(kLeft + 5, kTop + 300));
    Settle();
    {
      Shot shot(hwnd, "main_normal");
      EXPECT_TRUE(Near(shot.AtCenter(png), 0x00C000)) << std::hex << shot.AtCenter(png);
      ui::UiRect s = svg->GetPos();
      EXPECT_TRUE(Near(shot.At(s.left + 3, s.top + 3), 0xFF0000)) << std::hex << shot.At(s.left + 3, s.top + 3);
      EXPECT_TRUE(Near(shot.AtCenter(svg), 0xFFFF00)) << std::hex << shot.AtCenter(svg);
      EXPECT_TRUE(Near(shot.At(btn->GetPos().left + 3, btn->GetPos().top + 3), 0x808080));
      ui::UiRect r = ring->GetPos();
      int cx = (r.left + r.right) / 2;
      // Half done, clockwise from twelve o'clock: the right half is the
      // fore colour, the left half the ring's background.
      EXPECT_TRUE(Near(shot.At(r.right - 3, (r.top + r.bottom) / 2), 0xFF8000))
          << std::hex << shot.At(r.right - 3, (r.top + r.bottom) / 2);
      EXPECT_TRUE(Near(shot.At(r.left + 3, (r.top + r.bottom) / 2), 0xDDDDDD));
      EXPECT_TRUE(Near(shot.At(cx, (r.top + r.bottom) / 2), 0xFFFFFF));
      // The Chinese title is drawn (dark glyph pixels, not boxes of nothing).
      EXPECT_GT(shot.DarkPixels(title->GetPos()), 150);
    }
    ASSERT_TRUE(gtktest::MoveMouse(bx, by));
    Settle();
    {
      Shot shot(hwnd, "main_hot");
      EXPECT_TRUE(Near(shot.At(btn->GetPos().left + 3, btn->GetPos().top + 3), 0x2060FF))
          << std::hex << shot.At(btn->GetPos().left + 3, btn->GetPos().top + 3);
    }
    ASSERT_TRUE(gtktest::Xdotool({"mousedown", "1"}));
    Settle();
    {
      Shot shot(hwnd, "main_pushed");
      EXPECT_TRUE(Near(shot.At(btn->GetPos().left + 3, btn->GetPos().top + 3), 0x102080));
    }
    EXPECT_TRUE(clicked.empty());
    ASSERT_TRUE(gtktest::Xdotool({"mouseup", "1"}));
    EXPECT_TRUE(uitest::Pump([&] { return !clicked.empty(); }));
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], u"btn");
    window->DestroyNow();
  });
}

TEST_F(GtkBackendTest, TypingEditsTheTextBoxAndRaisesTextChange) {
  uitest::RunOnUi([] {
    uitest::TestWindow* window = OpenMain();
    auto* edit = dynamic_cast<ui::RichEdit*>(window->FindControl(u"edit"));
    ASSERT_NE(edit, nullptr);
    std::vector<std::u16string> changes;
    edit->AttachTextChange([&](ui::EventArgs*) {
      changes.push_back(edit->GetText());
      return true;
    });
    int returns = 0;
    window->on_message = [&](UINT msg, WPARAM wParam, LPARAM, bool&) {
      if (msg == WM_KEYDOWN && wParam == VK_RETURN) ++returns;
      return LRESULT(0);
    };
    auto [x, y] = gtktest::ScreenCenter(window, edit);
    ASSERT_TRUE(gtktest::MoveMouse(x, y));
    ASSERT_TRUE(gtktest::Xdotool({"click", "1"}));
    EXPECT_TRUE(uitest::Pump([&] { return edit->IsFocused(); }));
    Settle();
    ASSERT_TRUE(gtktest::Xdotool({"type", "--delay", "30", "abc"}));
    EXPECT_TRUE(uitest::Pump([&] { return edit->GetText() == u"abc"; }));
    EXPECT_EQ(changes, (std::vector<std::u16string>{u"a", u"ab", u"abc"}));
    // Editing in the middle: the caret moves, the box keeps the rest.
    ASSERT_TRUE(gtktest::Xdotool({"key", "Left", "BackSpace"}));
    EXPECT_TRUE(uitest::Pump([&] { return edit->GetText() == u"ac"; })) << ui::U8(edit->GetText());
    ASSERT_TRUE(gtktest::Xdotool({"key", "Return"}));
    EXPECT_TRUE(uitest::Pump([&] { return returns == 1; }));
    EXPECT_EQ(edit->GetText(), u"ac");
    // Text set by code shows in the editor, and typing goes on from it.
    edit->SetText(u"中文");
    Settle();
    ASSERT_TRUE(gtktest::Xdotool({"key", "End", "x"}));
    EXPECT_TRUE(uitest::Pump([&] { return edit->GetText() == u"中文x"; })) << ui::U8(edit->GetText());
    {
      Shot shot(window->GetHWND(), "edit_typed");
      EXPECT_GT(shot.DarkPixels(edit->GetPos()), 30);
    }
    window->DestroyNow();
  });
}

TEST_F(GtkBackendTest, WheelScrollsTheListUnderThePointer) {
  uitest::RunOnUi([] {
    uitest::TestWindow* window = OpenMain();
    auto* list = dynamic_cast<ui::ListBox*>(window->FindControl(u"list"));
    ASSERT_NE(list, nullptr);
    auto [x, y] = gtktest::ScreenCenter(window, list);
    ASSERT_TRUE(gtktest::MoveMouse(x, y));
    Settle();
    ASSERT_TRUE(gtktest::Xdotool({"click", "5"}));
    EXPECT_TRUE(uitest::Pump([&] { return list->GetScrollPos() > 0; }));
    ASSERT_TRUE(gtktest::Xdotool({"click", "4"}));
    EXPECT_TRUE(uitest::Pump([&] { return list->GetScrollPos() == 0; }));
    window->DestroyNow();
  });
}

TEST_F(GtkBackendTest, MenuRowClickReachesItsCallbackAndAClickOutsideClosesIt) {
  uitest::RunOnUi([] {
    uitest::TestWindow* window = OpenMain();
    HWND owner = window->GetHWND();
    auto* menu = new nim_comp::CMenuWnd(owner);
    menu->Init(u"menu/menu.xml", ui::CPoint(kLeft + 50, kTop + 60));
    HWND menu_hwnd = menu->GetHWND();
    ASSERT_TRUE(IsWindow(menu_hwnd));
    EXPECT_EQ(menu->GetWindowRect().left, kLeft + 50);
    EXPECT_EQ(menu->GetWindowRect().top, kTop + 60);
    // Hidden rows take no room: three rows of 30 and the border.
    EXPECT_EQ(menu->GetWindowRect().GetHeight(), 90);
    std::u16string clicked;
    ui::Control* help = menu->FindControl(u"help");
    ASSERT_NE(help, nullptr);
    help->AttachClick([&](ui::EventArgs* args) {
      clicked = args->pSender->GetName();
      return true;
    });
    Settle(200);
    {
      Shot shot(menu_hwnd, "menu");
      EXPECT_GT(shot.DarkPixels(help->GetPos()), 50);
    }
    auto [x, y] = gtktest::ScreenCenter(menu, help);
    ASSERT_TRUE(gtktest::MoveMouse(x, y));
    ASSERT_TRUE(gtktest::Xdotool({"click", "1"}));
    EXPECT_TRUE(uitest::Pump([&] { return !IsWindow(menu_hwnd); }));
    EXPECT_EQ(clicked, u"help");

    auto* second = new nim_comp::CMenuWnd(owner);
    second->Init(u"menu/menu.xml", ui::CPoint(kLeft + 50, kTop + 60));
    HWND second_hwnd = second->GetHWND();
    bool any_click = false;
    second->GetRoot()->AttachBubbledEvent(ui::kEventClick, [&](ui::EventArgs*) {
      any_click = true;
      return true;
    });
    Settle(200);
    ASSERT_TRUE(gtktest::MoveMouse(kLeft + 380, kTop + 280));
    ASSERT_TRUE(gtktest::Xdotool({"click", "1"}));
    EXPECT_TRUE(uitest::Pump([&] { return !IsWindow(second_hwnd); }));
    EXPECT_FALSE(any_click);

    // Escape closes it too.
    auto* third = new nim_comp::CMenuWnd(owner);
    third->Init(u"menu/menu.xml", ui::CPoint(kLeft + 50, kTop + 60));
    HWND third_hwnd = third->GetHWND();
    Settle(200);
    ASSERT_TRUE(gtktest::Xdotool({"key", "Escape"}));
    EXPECT_TRUE(uitest::Pump([&] { return !IsWindow(third_hwnd); }));
    window->DestroyNow();
  });
}

TEST_F(GtkBackendTest, ToastShowsOverItsParentAndClosesAfterItsDuration) {
  uitest::RunOnUi([] {
    uitest::TestWindow* window = OpenMain();
    nim_comp::Toast::ShowToast(u"已加入下载列表，这是一条较长的提示文字，会自动换行显示在窗口中央", 700,
                               window->GetHWND());
    auto toasts = nim_comp::WindowsManager::GetInstance()->GetWindowsByClassName(u"Toast");
    ASSERT_EQ(toasts.size(), 1u);
    HWND toast = toasts[0]->GetHWND();
    EXPECT_TRUE(toasts[0]->IsWindowVisible());
    // Centred over the parent, without taking the focus from it.
    ui::UiRect t = toasts[0]->GetWindowRect(), w = window->GetWindowRect();
    EXPECT_NEAR((t.left + t.right) / 2, (w.left + w.right) / 2, 2);
    EXPECT_NEAR((t.top + t.bottom) / 2, (w.top + w.bottom) / 2, 2);
    EXPECT_LE(t.GetWidth(), 400);
    EXPECT_EQ(GetForegroundWindow(), window->GetHWND());
    Settle(100);
    {
      Shot shot(toast, "toast");
      uint32_t face = shot.At(4, t.GetHeight() / 2);
      EXPECT_LT((face >> 16) & 0xFF, 0x70u) << std::hex << face;
      EXPECT_GT(shot.DarkPixels(ui::UiRect(0, 0, t.GetWidth(), t.GetHeight())), t.GetWidth() * t.GetHeight() / 2);
    }
    EXPECT_TRUE(IsWindow(toast));
    EXPECT_TRUE(uitest::Pump([&] { return !IsWindow(toast); }, 3000));
    window->DestroyNow();
  });
}

class ShadowTestWindow : public nim_comp::ShadowWndBase {
 public:
  std::u16string GetSkinFolder() override { return u"gtk"; }
  std::u16string GetSkinFile() override { return u"main.xml"; }
  std::u16string GetWindowClassName() const override { return u"ShadowTest"; }
};

TEST_F(GtkBackendTest, ShadowWindowHasADropShadowOutsideItsEdgesThatFollowsIt) {
  uitest::RunOnUi([] {
    auto* window = new ShadowTestWindow();
    ASSERT_NE(window->Create(nullptr, u"阴影", 0x00CE0000, 0, false), nullptr);
    // Placement code sees no shadow margins: the shadow is outside.
    EXPECT_TRUE(window->GetShadowCorner().IsZero());
    EXPECT_EQ(window->GetWindowRect().GetWidth(), 420);
    // The pointer far from both places: left over a text box by an earlier
    // test, it brings that box's tooltip over the pixels read below.
    ASSERT_TRUE(gtktest::MoveMouse(1500, 900));
    window->SetPos(ui::UiRect(kLeft, kTop, kLeft + 1, kTop + 1), false, SWP_NOSIZE | SWP_NOZORDER);
    window->ShowWindow(true, true);
    Settle(300);
    auto darker_outside = [&](int left, int top) {
      uint32_t next = ScreenPixel(left - 2, top + 100), far = ScreenPixel(left - 11, top + 100);
      uint32_t inside = ScreenPixel(left + 2, top + 100);
      EXPECT_TRUE(Near(inside, 0xFFFFFF, 8)) << std::hex << inside;
      EXPECT_LT(next & 0xFF, far & 0xFF) << std::hex << next << " " << far;
      EXPECT_GT(far & 0xFF, 0xC0u) << std::hex << far;
    };
    darker_outside(kLeft, kTop);
    // Moved, the shadow comes along.
    window->SetPos(ui::UiRect(kLeft + 200, kTop + 50, 0, 0), false, SWP_NOSIZE | SWP_NOZORDER);
    Settle(300);
    darker_outside(kLeft + 200, kTop + 50);
    window->DestroyNow();
  });
}

TEST_F(GtkBackendTest, WindowStylesReachTheGtkWindowAndActivationRaisesIt) {
  uitest::RunOnUi([] {
    uitest::TestWindow* main = OpenMain();
    auto* tool = new uitest::TestWindow(u"gtk", u"main.xml", u"ToolWindow");
    ASSERT_NE(tool->Create(main->GetHWND(), u"工具", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, true), nullptr);
    GtkWindow* gtk_tool = GTK_WINDOW(uigtk::GtkWindowOf(tool->GetHWND()));
    ASSERT_NE(gtk_tool, nullptr);
    EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(gtk_tool));
    EXPECT_FALSE(gtk_window_get_decorated(gtk_tool));
    EXPECT_EQ(gtk_window_get_transient_for(gtk_tool), GTK_WINDOW(uigtk::GtkWindowOf(main->GetHWND())));
    // Back on the taskbar, as the main window comes back from the tray.
    SetWindowLongW(tool->GetHWND(), GWL_EXSTYLE, WS_EX_APPWINDOW);
    EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(gtk_tool));
    tool->ShowWindow(true, true);
    Settle(200);
    EXPECT_TRUE(uitest::Pump([&] { return gtk_window_is_active(gtk_tool); }));
    SetForegroundWindow(main->GetHWND());
    EXPECT_TRUE(uitest::Pump([&] {
      return gtk_window_is_active(GTK_WINDOW(uigtk::GtkWindowOf(main->GetHWND()))) &&
             GetForegroundWindow() == main->GetHWND();
    }));
    main->DestroyNow();
  });
}

TEST_F(GtkBackendTest, AnOwnedPopupStaysAboveItsOwnerWhenTheOwnerIsActivated) {
  uitest::RunOnUi([] {
    uitest::TestWindow* main = OpenMain();
    auto* popup = new uitest::TestWindow(u"gtk", u"main.xml", u"PopupWindow");
    ASSERT_NE(popup->Create(main->GetHWND(), u"弹出", WS_POPUP, WS_EX_TOOLWINDOW, true), nullptr);
    popup->GetRoot()->SetBkColor(u"#FFFF0000");
    popup->SetPos(ui::UiRect(kLeft + 100, kTop + 100, kLeft + 300, kTop + 250), false, SWP_NOZORDER);
    popup->ShowWindow(true, true);
    Settle(200);
    SetForegroundWindow(main->GetHWND());
    EXPECT_TRUE(uitest::Pump([&] { return GetForegroundWindow() == main->GetHWND(); }));
    Settle(300);
    uint32_t shown = ScreenPixel(kLeft + 290, kTop + 240);
    EXPECT_TRUE(Near(shown, 0xFF0000)) << std::hex << shown;
    main->DestroyNow();
  });
}

TEST_F(GtkBackendTest, CursorPositionIsThePointerOnTheScreen) {
  ASSERT_TRUE(gtktest::MoveMouse(123, 45));
  POINT point{};
  ASSERT_TRUE(GetCursorPos(&point));
  EXPECT_EQ(point.x, 123);
  EXPECT_EQ(point.y, 45);
}

}  // namespace
