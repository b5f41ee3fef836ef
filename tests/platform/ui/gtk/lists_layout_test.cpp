// Lists, scroll bars, combos and placement on a real display: what the
// window shows, and the pointer (xdotool) acting on it.
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/control/button.h"
#include "platform/ui/control/list.h"
#include "tests/platform/ui/gtk/gtk_test_support.h"

namespace {

using gtktest::Settle;
using gtktest::Shot;

constexpr int kLeft = 120, kTop = 60;

using gtktest::Near;

uitest::TestWindow* OpenLists() {
  return gtktest::OpenShown(u"lists.xml", u"列表", ui::UiRect(kLeft, kTop, kLeft + 420, kTop + 430));
}

// Screen point of a client point of the window.
std::pair<int, int> Screen(ui::Window* window, int x, int y) {
  ui::UiRect w = window->GetWindowRect();
  return {w.left + x, w.top + y};
}

bool MoveTo(ui::Window* window, int x, int y) {
  auto [sx, sy] = Screen(window, x, y);
  return gtktest::MoveMouse(sx, sy);
}

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00C000, kRowBlue = 0x2050C0;
constexpr uint32_t kTrack = 0xE0E0E0, kThumb = 0x804000;

using ListsTest = gtktest::GtkKitTest;

TEST_F(ListsTest, RowsScrolledHalfOutAreCutAtTheListsEdges) {
  uitest::RunOnUi([] {
    uitest::TestWindow* window = OpenLists();
    auto* list = dynamic_cast<ui::ListBox*>(window->FindControl(u"list"));
    ui::Control* above = window->FindControl(u"above");
    ui::Control* below = window->FindControl(u"below");
    ASSERT_TRUE(list && above && below);
    list->SetScrollPos(15);
    Settle();
    ui::UiRect l = list->GetPos();
    int x = l.left + 200;  // clear of the rows' text
    {
      // The whole window drawn: the first row, half above the list, stays
      // out of the control above it.
      Shot shot(window->GetHWND(), "list_clipped");
      EXPECT_TRUE(Near(shot.At(x, above->GetPos().bottom - 3), kRed)) << std::hex << shot.At(x, l.top - 3);
      EXPECT_TRUE(Near(shot.At(x, l.top + 3), kRowBlue)) << std::hex << shot.At(x, l.top + 3);
      EXPECT_TRUE(Near(shot.At(x, below->GetPos().top + 3), kGreen)) << std::hex << shot.At(x, l.bottom + 3);
    }
    // Only the row half below the list drawn again: it still stops at the
    // list's bottom edge.
    ui::Control* cut = window->FindControl(u"row3");
    ASSERT_GT(cut->GetPos().bottom, l.bottom);
    cut->Invalidate();
    Settle();
    {
      Shot shot(window->GetHWND(), "list_row_redrawn");
      EXPECT_TRUE(Near(shot.At(x, l.bottom + 3), kGreen)) << std::hex << shot.At(x, l.bottom + 3);
      EXPECT_TRUE(Near(shot.At(x, l.bottom - 3), kRowBlue)) << std::hex << shot.At(x, l.bottom - 3);
    }
    window->DestroyNow();
  });
}

TEST_F(ListsTest, ScrollBarShowsTheViewTakesItsWidthFromTheRowsAndIsDraggedAndClicked) {
  uitest::RunOnUi([] {
    uitest::TestWindow* window = OpenLists();
    auto* list = dynamic_cast<ui::ListBox*>(window->FindControl(u"list"));
    ASSERT_TRUE(list);
    ui::UiRect l = list->GetPos();
    // The skin's bar ("vscrollbar" of the shared styles) is 10 wide; the
    // rows end where it starts.
    EXPECT_EQ(window->FindControl(u"row0")->GetPos().right, l.right - 10);
    int bar_x = l.right - 5;
    // Ten rows of 30 in a view of 90: the thumb is 27 high, at the top.
    {
      Shot shot(window->GetHWND(), "scroll_bar_top");
      EXPECT_TRUE(Near(shot.At(bar_x, l.top + 10), kThumb)) << std::hex << shot.At(bar_x, l.top + 10);
      EXPECT_TRUE(Near(shot.At(bar_x, l.top + 60), kTrack)) << std::hex << shot.At(bar_x, l.top + 60);
      EXPECT_TRUE(Near(shot.At(l.right - 15, l.top + 10), kRowBlue)) << std::hex << shot.At(l.right - 15, l.top + 10);
    }
    // Dragged 21 pixels down (a third of the thumb's travel of 63): a third
    // of the range of 210, also while the pointer strays off the bar.
    ASSERT_TRUE(MoveTo(window, bar_x, l.top + 10));
    ASSERT_TRUE(gtktest::Xdotool({"mousedown", "1"}));
    ASSERT_TRUE(MoveTo(window, bar_x - 60, l.top + 20));
    ASSERT_TRUE(MoveTo(window, bar_x - 60, l.top + 31));
    EXPECT_TRUE(uitest::Pump([&] { return list->GetScrollPos() == 70; })) << list->GetScrollPos();
    ASSERT_TRUE(gtktest::Xdotool({"mouseup", "1"}));
    Settle();
    {
      Shot shot(window->GetHWND(), "scroll_bar_dragged");
      EXPECT_TRUE(Near(shot.At(bar_x, l.top + 10), kTrack)) << std::hex << shot.At(bar_x, l.top + 10);
      EXPECT_TRUE(Near(shot.At(bar_x, l.top + 31), kThumb)) << std::hex << shot.At(bar_x, l.top + 31);
    }
    // A click on the track below the thumb scrolls a view's height.
    ASSERT_TRUE(MoveTo(window, bar_x, l.bottom - 5));
    ASSERT_TRUE(gtktest::Xdotool({"click", "1"}));
    EXPECT_TRUE(uitest::Pump([&] { return list->GetScrollPos() == 160; })) << list->GetScrollPos();
    // Above it, back up a view.
    ASSERT_TRUE(MoveTo(window, bar_x, l.top + 3));
    ASSERT_TRUE(gtktest::Xdotool({"click", "1"}));
    EXPECT_TRUE(uitest::Pump([&] { return list->GetScrollPos() == 70; })) << list->GetScrollPos();
    // With rows that fit, there is no bar and the rows take the whole width.
    for (int i = 9; i >= 3; --i) list->RemoveAt(i);
    Settle();
    EXPECT_EQ(window->FindControl(u"row0")->GetPos().right, l.right);
    EXPECT_EQ(list->GetScrollPos(), 0);
    window->DestroyNow();
  });
}

// What the screen shows in a rectangle (several windows at once).
void SaveScreen(const ui::UiRect& r, const std::string& name) {
  g_mkdir_with_parents(UI_GTK_SCREENSHOT_DIR, 0755);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.left, r.top, r.GetWidth(),
                                                 r.GetHeight());
  ASSERT_NE(pixbuf, nullptr);
  std::string path = std::string(UI_GTK_SCREENSHOT_DIR) + "/" + name + ".png";
  EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr)) << path;
  g_object_unref(pixbuf);
}

ui::Window* OpenDropDownOf(ui::Window* window) {
  for (ui::Window* other : ui::Window::AllWindows())
    if (other != window && other->GetOwner() == window->GetHWND() && other->IsWindowVisible()) return other;
  return nullptr;
}

TEST_F(ListsTest, ComboOpensADropDownListWhereAClickChoosesARow) {
  uitest::RunOnUi([] {
    uitest::TestWindow* window = OpenLists();
    auto* combo = dynamic_cast<ui::Combo*>(window->FindControl(u"combo"));
    ASSERT_TRUE(combo);
    // Rows as the program builds them.
    for (const char16_t* text : {u"按安装时间", u"按软件大小", u"按名称排序", u"按使用频率"}) {
      auto* row = new ui::ListContainerElement();
      row->SetFixedHeight(30);
      row->SetBkColor(u"white");
      row->SetTextPadding(ui::UiRect(6, 0, 6, 0));
      row->SetText(text);
      combo->Add(row);
    }
    combo->SelectItem(0);
    dynamic_cast<ui::ListBox*>(window->FindControl(u"list"))->SetScrollPos(45);
    std::vector<std::string> selects;
    window->GetRoot()->AttachBubbledEvent(ui::kEventSelect, [&](ui::EventArgs* args) {
      selects.push_back(ui::U8(args->pSender->GetName()) + ":" + std::to_string(args->wParam));
      return true;
    });
    auto [cx, cy] = gtktest::ScreenCenter(window, combo);
    ASSERT_TRUE(gtktest::MoveMouse(cx, cy));
    ASSERT_TRUE(gtktest::Xdotool({"click", "1"}));
    ui::Window* drop = nullptr;
    ASSERT_TRUE(uitest::Pump([&] { return (drop = OpenDropDownOf(window)) != nullptr; }));
    // Right below the combo, as wide as it, as high as its rows and frame.
    ui::UiRect d = drop->GetWindowRect(), w = window->GetWindowRect(), face = combo->GetPos();
    EXPECT_EQ(d.left, w.left + face.left);
    EXPECT_EQ(d.top, w.top + face.bottom);
    EXPECT_EQ(d.GetWidth(), face.GetWidth());
    EXPECT_EQ(d.GetHeight(), 4 * 30 + 2);
    HWND drop_hwnd = drop->GetHWND();
    // The pointer over a row highlights it.
    ASSERT_TRUE(gtktest::MoveMouse(d.left + 40, d.top + 1 + 30 * 2 + 15));
    Settle(200);
    {
      Shot list_shot(drop_hwnd, "combo_drop_down");
      EXPECT_GT(list_shot.DarkPixels(ui::UiRect(1, 31, d.GetWidth() - 1, 61)), 30);
      EXPECT_FALSE(Near(list_shot.At(d.GetWidth() - 20, 1 + 30 * 2 + 15), 0xFFFFFF, 4));
      EXPECT_TRUE(Near(list_shot.At(d.GetWidth() - 20, 1 + 30 + 15), 0xFFFFFF, 4));
    }
    // The window with its scrolled list, the list's bar and the open combo.
    SaveScreen(ui::UiRect(w.left, w.top, w.right, std::max(w.bottom, d.bottom)), "window_with_open_combo");
    ASSERT_TRUE(gtktest::Xdotool({"click", "1"}));
    EXPECT_TRUE(uitest::Pump([&] { return !IsWindow(drop_hwnd); }));
    EXPECT_EQ(selects, (std::vector<std::string>{"combo:2"}));
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(combo->GetText(), u"按名称排序");
    EXPECT_FALSE(combo->IsDropDownOpen());
    Settle();
    {
      Shot shot(window->GetHWND(), "combo_chosen");
      EXPECT_GT(shot.DarkPixels(combo->GetPos()), 40);
    }
    // Opened again, a press outside closes it with nothing chosen.
    ASSERT_TRUE(gtktest::MoveMouse(cx, cy));
    ASSERT_TRUE(gtktest::Xdotool({"click", "1"}));
    ASSERT_TRUE(uitest::Pump([&] { return (drop = OpenDropDownOf(window)) != nullptr; }));
    drop_hwnd = drop->GetHWND();
    ASSERT_TRUE(MoveTo(window, 400, 20));
    ASSERT_TRUE(gtktest::Xdotool({"click", "1"}));
    EXPECT_TRUE(uitest::Pump([&] { return !IsWindow(drop_hwnd); }));
    EXPECT_EQ(selects.size(), 1u);
    EXPECT_EQ(combo->GetCurSel(), 2);
    window->DestroyNow();
  });
}

TEST_F(ListsTest, FloatsSitWhereTheirAlignmentSaysAndAutoSizesFitTheImage) {
  uitest::RunOnUi([] {
    uitest::TestWindow* window = OpenLists();
    ui::UiRect box = window->FindControl(u"floats")->GetPos();
    ui::Control* br = window->FindControl(u"float_br");
    ui::Control* centred = window->FindControl(u"float_c");
    EXPECT_EQ(br->GetPos(), ui::UiRect(box.right - 24, box.bottom - 24, box.right - 4, box.bottom - 4));
    int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    EXPECT_EQ(centred->GetPos(), ui::UiRect(cx - 10, cy - 10, cx + 10, cy + 10));
    // An image alone gives an "auto" control its size.
    ui::Control* image = window->FindControl(u"auto_img");
    ui::Control* button = window->FindControl(u"auto_btn");
    EXPECT_EQ(image->GetPos().GetWidth(), 40);
    EXPECT_EQ(image->GetPos().GetHeight(), 30);
    EXPECT_EQ(button->GetPos().GetWidth(), 20);
    EXPECT_EQ(button->GetPos().GetHeight(), 20);
    Shot shot(window->GetHWND(), "floats_and_auto");
    EXPECT_TRUE(Near(shot.At(box.right - 14, box.bottom - 14), 0x0000FF)) << std::hex << shot.At(box.right - 14, box.bottom - 14);
    EXPECT_TRUE(Near(shot.At(cx, cy), 0xFF00FF)) << std::hex << shot.At(cx, cy);
    EXPECT_TRUE(Near(shot.AtCenter(image), 0x00C000)) << std::hex << shot.AtCenter(image);
    window->DestroyNow();
  });
}

// The rows holding text pixels of a control: their middle.
int TextMiddle(const Shot& shot, const ui::UiRect& r) {
  int first = -1, last = -1;
  for (int y = r.top; y < r.bottom; ++y) {
    if (shot.DarkPixels(ui::UiRect(r.left, y, r.right, y + 1)) == 0) continue;
    if (first < 0) first = y;
    last = y;
  }
  return first < 0 ? -1 : (first + last) / 2;
}

TEST_F(ListsTest, AHorizontalAlignmentAloneKeepsTheTextVerticallyCentred) {
  uitest::RunOnUi([] {
    uitest::TestWindow* window = OpenLists();
    ui::Control* label = window->FindControl(u"centred");
    ui::UiRect r = label->GetPos();
    Shot shot(window->GetHWND(), "align_center");
    EXPECT_NEAR(TextMiddle(shot, r), (r.top + r.bottom) / 2, 4);
    // Centred across too: as much room left of the text as right of it.
    int left = r.right, right = r.left;
    for (int x = r.left; x < r.right; ++x) {
      if (shot.DarkPixels(ui::UiRect(x, r.top, x + 1, r.bottom)) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
    EXPECT_NEAR(left - r.left, r.right - 1 - right, 4);
    window->DestroyNow();
  });
}

TEST_F(ListsTest, PressSlideOffAndBackThenReleaseClicksAButton) {
  uitest::RunOnUi([] {
    uitest::TestWindow* window = OpenLists();
    ui::Control* button = window->FindControl(u"under");
    int clicks = 0;
    button->AttachClick([&](ui::EventArgs*) {
      ++clicks;
      return true;
    });
    ui::UiRect b = button->GetPos();
    int x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
    ASSERT_TRUE(MoveTo(window, x, y));
    ASSERT_TRUE(gtktest::Xdotool({"mousedown", "1"}));
    ASSERT_TRUE(MoveTo(window, x + 100, y));
    Settle(100);
    EXPECT_EQ(button->GetState(), ui::kControlStateNormal);
    ASSERT_TRUE(MoveTo(window, x, y));
    EXPECT_TRUE(uitest::Pump([&] { return button->GetState() == ui::kControlStatePushed; }));
    ASSERT_TRUE(gtktest::Xdotool({"mouseup", "1"}));
    EXPECT_TRUE(uitest::Pump([&] { return clicks == 1; }));
    // Released off the button: no click.
    ASSERT_TRUE(gtktest::Xdotool({"mousedown", "1"}));
    ASSERT_TRUE(MoveTo(window, x + 100, y));
    ASSERT_TRUE(gtktest::Xdotool({"mouseup", "1"}));
    Settle(200);
    EXPECT_EQ(clicks, 1);
    window->DestroyNow();
  });
}

}  // namespace
