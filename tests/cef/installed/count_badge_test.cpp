// The main window's count badges (updates, and with them downloads and
// residues) follow one rule.
#include <gtest/gtest.h>

#include "cef/main_window/cef_form.h"
#include "platform/ui/control/button.h"

namespace {

TEST(CountBadgeTest, HiddenAtZeroSmallUpToNineWideFromTen) {
  struct Case {
    int count;
    bool visible;
    std::u16string image;
    int width;
    std::u16string text;
  };
  const Case cases[] = {
      {1, true, u"file='./skin/images/img_red_dot.png'", 16, u"1"},
      {9, true, u"file='./skin/images/img_red_dot.png'", 16, u"9"},
      {12, true, u"file='./skin/images/img_red_dot_big.png'", 30, u"12"},
      {0, false, u"", 0, u""},
      {-3, false, u"", 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    ui::Label badge;
    CefForm::ShowCountBadge(&badge, c.count);
    EXPECT_EQ(badge.IsVisible(), c.visible);
    if (!c.visible) continue;
    EXPECT_EQ(badge.GetBkImage(), c.image);
    EXPECT_EQ(badge.GetFixedWidth(), c.width);  // 96 dpi: no scaling
    EXPECT_EQ(badge.GetText(), c.text);
  }
  CefForm::ShowCountBadge(nullptr, 3);  // a layout without the badge
}

}  // namespace
