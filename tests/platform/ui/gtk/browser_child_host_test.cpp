// Native children (the engine layer's browser views) in kit windows.
#include <gtk/gtk.h>

#include "platform/cef/ui/child_host.h"
#include "platform/os/window_calls.h"
#include "platform/ui/gtk/browser_child_host.h"
#include "tests/platform/ui/gtk/gtk_test_support.h"

namespace {

using BrowserChildHost = gtktest::GtkKitTest;

GdkRectangle AllocationOf(GtkWidget* widget) {
  GdkRectangle rect;
  gtk_widget_get_allocation(widget, &rect);
  return rect;
}

TEST_F(BrowserChildHost, ViewsLiveInTheKitWindowAndFollowTheirHandle) {
  uitest::RunOnUi([] {
    uigtk::InstallBrowserChildHost();
    cef_layer::ChildHost& host = cef_layer::CurrentChildHost();
    auto* window = new uitest::TestWindow(u"gtk", u"main.xml");
    ASSERT_NE(window->Create(nullptr, u"浏览器", WS_POPUP, 0, true), nullptr);
    window->ShowWindow(true, true);
    int closes = 0;
    window->on_message = [&](UINT msg, WPARAM, LPARAM, bool& handled) {
      if (msg == WM_CLOSE) ++closes, handled = true;
      return LRESULT(0);
    };
    GtkWidget* view = gtk_drawing_area_new();
    g_object_ref_sink(view);
    EXPECT_FALSE(host.Attach(nullptr, view, RECT{0, 0, 10, 10}, true));
    ASSERT_TRUE(host.Attach(window->GetHWND(), view, RECT{5, 40, 205, 140}, true));
    EXPECT_EQ(gtk_widget_get_parent(view), uigtk::NativeContainerOf(window->GetHWND()));
    HWND child = host.HandleOf(view);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(IsWindow(child));
    gtktest::Settle(100);
    GdkRectangle a = AllocationOf(view);
    EXPECT_EQ(a.x, 5);
    EXPECT_EQ(a.y, 40);
    EXPECT_EQ(a.width, 200);
    EXPECT_EQ(a.height, 100);

    // The program moves, shrinks and hides the view through its handle.
    ASSERT_TRUE(SetWindowPos(child, nullptr, 20, 60, 120, 80, SWP_NOZORDER));
    gtktest::Settle(100);
    a = AllocationOf(view);
    EXPECT_EQ(a.x, 20);
    EXPECT_EQ(a.y, 60);
    EXPECT_EQ(a.width, 120);
    EXPECT_EQ(a.height, 80);
    LONG style = GetWindowLongW(child, GWL_STYLE);
    EXPECT_TRUE(style & WS_CHILD);
    SetWindowLongW(child, GWL_STYLE, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    EXPECT_EQ(GetWindowLongW(child, GWL_STYLE), style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    ShowWindow(child, SW_HIDE);
    EXPECT_FALSE(gtk_widget_get_visible(view));
    ShowWindow(child, SW_SHOW);
    EXPECT_TRUE(gtk_widget_get_visible(view));

    EXPECT_FALSE(host.IsClosing(window->GetHWND()));
    host.PostCloseToOwner(view);
    EXPECT_TRUE(uitest::Pump([&] { return closes == 1; }));

    host.Detach(view);
    EXPECT_EQ(gtk_widget_get_parent(view), nullptr);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(host.HandleOf(view), nullptr);
    g_object_unref(view);
    cef_layer::SetChildHost(nullptr);
    window->DestroyNow();
  });
}

}  // namespace
