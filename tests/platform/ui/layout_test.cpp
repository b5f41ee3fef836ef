#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "platform/ui/control/button.h"
#include "platform/ui/control/list.h"
#include "platform/ui/core/image_description.h"
#include "platform/ui/core/layout_builder.h"
#include "platform/ui/core/values.h"
#include "platform/ui/resource/xml_document.h"
#include "tests/platform/ui/ui_test_support.h"

namespace {

using ui::UiRect;

struct LayoutCase {
  const char* what;
  int scale;
  const char* xml;
  int width, height;
  std::map<std::u16string, UiRect> expected;
};

std::unique_ptr<ui::Box> BuildLayout(const char* xml) {
  auto parsed = ui::ParseXml(xml, "case");
  if (!parsed) return nullptr;
  return std::unique_ptr<ui::Box>(
      dynamic_cast<ui::Box*>(ui::LayoutBuilder::Build(*parsed, u"skin/themes/default/", nullptr, nullptr)));
}

class LayoutTable : public ::testing::Test {
 protected:
  void SetUp() override { uitest::StartKit(); }
  void TearDown() override { uitest::StopKit(); }
};

TEST_F(LayoutTable, BoxesPlaceTheirChildren) {
  const LayoutCase cases[] = {
      {"vertical: fixed, stretch, margins", 100,
       R"(<VBox><Control name="a" height="50"/><Control name="b"/><Control name="c" height="30" margin="5,5,5,5"/></VBox>)",
       200, 300,
       {{u"a", {0, 0, 200, 50}}, {u"b", {0, 50, 200, 260}}, {u"c", {5, 265, 195, 295}}}},
      {"vertical at 144 dpi", 150,
       R"(<VBox><Control name="a" height="50"/><Control name="b"/><Control name="c" height="30" margin="5,5,5,5"/></VBox>)",
       300, 450,
       {{u"a", {0, 0, 300, 75}}, {u"b", {0, 75, 300, 389}}, {u"c", {8, 397, 292, 442}}}},
      {"horizontal: padding, child margin, two stretches", 100,
       R"(<HBox padding="10,10,10,10" childmargin="4"><Control name="a" width="40"/><Control name="b"/><Control name="c"/></HBox>)",
       200, 100,
       {{u"a", {10, 10, 50, 90}}, {u"b", {54, 10, 120, 90}}, {u"c", {124, 10, 190, 90}}}},
      {"horizontal at 144 dpi", 150,
       R"(<HBox padding="10,10,10,10" childmargin="4"><Control name="a" width="40"/><Control name="b"/><Control name="c"/></HBox>)",
       300, 150,
       {{u"a", {15, 15, 75, 135}}, {u"b", {81, 15, 180, 135}}, {u"c", {186, 15, 285, 135}}}},
      {"stretch held at its maximum, the rest to the other", 100,
       R"(<HBox><Control name="a" maxwidth="50"/><Control name="b"/></HBox>)", 200, 20,
       {{u"a", {0, 0, 50, 20}}, {u"b", {50, 0, 200, 20}}}},
      {"odd pixels go to the last stretch", 100,
       R"(<HBox><Control name="a"/><Control name="b"/><Control name="c"/></HBox>)", 100, 10,
       {{u"a", {0, 0, 33, 10}}, {u"b", {33, 0, 66, 10}}, {u"c", {66, 0, 100, 10}}}},
      {"overlay box aligns", 100,
       R"(<Box><Control name="a" width="40" height="20" halign="center" valign="center"/><Control name="b" width="10" height="10" halign="right" valign="bottom" margin="0,0,5,5"/></Box>)",
       100, 100, {{u"a", {30, 40, 70, 60}}, {u"b", {85, 85, 95, 95}}}},
      {"overlay box at 144 dpi", 150,
       R"(<Box><Control name="a" width="40" height="20" halign="center" valign="center"/><Control name="b" width="10" height="10" halign="right" valign="bottom" margin="0,0,5,5"/></Box>)",
       150, 150, {{u"a", {45, 60, 105, 90}}, {u"b", {127, 127, 142, 142}}}},
      {"floating child takes no room and sits at its margin", 100,
       R"(<VBox padding="3,3,3,3"><Control name="a" height="20"/><Control name="f" float="true" margin="10,15,0,0" width="30" height="30"/><Control name="b" height="20"/></VBox>)",
       100, 100, {{u"a", {3, 3, 97, 23}}, {u"b", {3, 23, 97, 43}}, {u"f", {10, 15, 40, 45}}}},
      {"floating children follow their alignment inside the margins", 100,
       R"(<Box><Control name="c" float="true" width="20" height="10" halign="center" valign="center"/><Control name="br" float="true" width="10" height="10" halign="right" valign="bottom" margin="0,0,4,6"/></Box>)",
       100, 60, {{u"c", {40, 25, 60, 35}}, {u"br", {86, 44, 96, 54}}}},
      {"an attribute no control knows changes nothing", 100,
       R"(<Box><Control name="with" float="true" pos="0,0,100,60" width="20" height="10" halign="right" margin="0,5,5,0"/><Control name="without" float="true" width="20" height="10" halign="right" margin="0,5,5,0"/></Box>)",
       100, 60, {{u"with", {75, 5, 95, 15}}, {u"without", {75, 5, 95, 15}}}},
      {"vertical centring in a row", 100,
       R"(<HBox><Control name="a" width="10" height="10" valign="center"/><Control name="b" width="10" height="10" valign="bottom"/></HBox>)",
       50, 30, {{u"a", {0, 10, 10, 20}}, {u"b", {10, 20, 20, 30}}}},
      {"auto-sized box fits its children", 100,
       R"(<VBox><VBox name="inner" height="auto" padding="5,5,5,5"><Control name="x" height="20"/><Control name="y" height="10"/></VBox><Control name="rest"/></VBox>)",
       100, 100,
       {{u"inner", {0, 0, 100, 40}}, {u"x", {5, 5, 95, 25}}, {u"y", {5, 25, 95, 35}}, {u"rest", {0, 40, 100, 100}}}},
      {"tiles in two columns", 100,
       R"(<TileBox columns="2" itemsize="50,30"><Control name="t0"/><Control name="t1"/><Control name="t2" margin="2,2,2,2"/></TileBox>)",
       200, 200, {{u"t0", {0, 0, 50, 30}}, {u"t1", {50, 0, 100, 30}}, {u"t2", {2, 32, 48, 58}}}},
      {"auto width from the text", 100,
       R"(<HBox><Label name="l" text="abcd" width="auto" textpadding="2,0,2,0"/><Control name="r"/></HBox>)", 200, 20,
       {{u"l", {0, 0, 28, 20}}, {u"r", {28, 0, 200, 20}}}},
      {"auto width limited by maxwidth", 100,
       R"(<HBox><Label name="l" text="一二三四五六七八九十" width="auto" maxwidth="50"/><Control name="r"/></HBox>)", 200, 20,
       {{u"l", {0, 0, 50, 20}}, {u"r", {50, 0, 200, 20}}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    ui::DpiManager::GetInstance()->SetScale(c.scale);
    auto root = BuildLayout(c.xml);
    ASSERT_TRUE(root);
    root->SetPos(UiRect(0, 0, c.width, c.height));
    for (const auto& [name, rect] : c.expected) {
      ui::Control* control = root->FindSubControl(name);
      ASSERT_TRUE(control) << ui::U8(name);
      EXPECT_EQ(control->GetPos(), rect) << ui::U8(name) << " is " << control->GetPos().left << ","
                                         << control->GetPos().top << "," << control->GetPos().right << ","
                                         << control->GetPos().bottom;
    }
  }
}

TEST_F(LayoutTable, InvisibleChildrenGetNoRectangleUntilShown) {
  auto root = BuildLayout(
      R"(<VBox><Control name="a" height="20" visible="false"/><Control name="b" height="20"/><HBox name="h" visible="false"><Control name="deep"/></HBox></VBox>)");
  ASSERT_TRUE(root);
  root->SetPos(UiRect(0, 0, 100, 100));
  ui::Control* a = root->FindSubControl(u"a");
  EXPECT_FALSE(a->IsLaidOut());
  EXPECT_FALSE(root->FindSubControl(u"deep")->IsLaidOut());
  EXPECT_EQ(root->FindSubControl(u"b")->GetPos(), UiRect(0, 0, 100, 20));
  a->SetVisible(true);  // showing lays the parent out again
  EXPECT_EQ(a->GetPos(), UiRect(0, 0, 100, 20));
  EXPECT_EQ(root->FindSubControl(u"b")->GetPos(), UiRect(0, 20, 100, 40));
  root->FindSubControl(u"h")->SetVisible(true);
  EXPECT_EQ(root->FindSubControl(u"deep")->GetPos(), UiRect(0, 40, 100, 100));
  EXPECT_TRUE(root->FindSubControl(u"deep")->IsVisible());
}

TEST_F(LayoutTable, TabPagesFollowTheSelection) {
  auto root = BuildLayout(
      R"(<TabBox name="tab" selectedid="1"><Box name="p0"><Control name="c0"/></Box><Box name="p1"/><Box name="p2"/></TabBox>)");
  ASSERT_TRUE(root);
  auto* tab = dynamic_cast<ui::TabBox*>(root.get());
  ASSERT_TRUE(tab);
  tab->SetPos(UiRect(0, 0, 50, 50));
  EXPECT_EQ(tab->GetCurSel(), 1);
  EXPECT_FALSE(tab->FindSubControl(u"p0")->IsVisible());
  EXPECT_FALSE(tab->FindSubControl(u"c0")->IsVisible()) << "descendants know they are hidden";
  EXPECT_TRUE(tab->FindSubControl(u"p1")->IsVisible());
  EXPECT_TRUE(tab->SelectItem(u"p0"));
  EXPECT_EQ(tab->GetCurSel(), 0);
  EXPECT_TRUE(tab->FindSubControl(u"c0")->IsVisible());
  EXPECT_EQ(tab->FindSubControl(u"c0")->GetPos(), UiRect(0, 0, 50, 50));
  EXPECT_FALSE(tab->FindSubControl(u"p1")->IsVisible());
  // A page shown by code while another is selected lies over the whole area.
  tab->FindSubControl(u"p2")->SetVisible(true);
  EXPECT_EQ(tab->FindSubControl(u"p2")->GetPos(), UiRect(0, 0, 50, 50));
  EXPECT_FALSE(tab->SelectItem(7));
  EXPECT_FALSE(tab->SelectItem(u"missing"));
}

TEST_F(LayoutTable, ClassesComeFirstAndLaterAttributesWin) {
  auto root = BuildLayout(R"(<HBox><ListContainerElement name="row" height="44" class="listitem"/></HBox>)");
  ASSERT_TRUE(root);
  ui::Control* row = root->FindSubControl(u"row");
  EXPECT_EQ(row->GetFixedHeight(), 44);
  EXPECT_EQ(row->GetBkColor(), u"white");
  EXPECT_EQ(row->GetBkColorArgb(), 0xFFFFFFFFu);
  row->SetClass(u"listitem");  // applied now, by code
  EXPECT_EQ(row->GetFixedHeight(), 30);
  auto* button = new ui::Button();
  root->Add(button);
  button->SetClass(u"btn_small");
  EXPECT_EQ(button->GetFixedWidth(), 30);
  EXPECT_EQ(button->GetStateImage(u"hotimage"), u"./skin/images/btn_normal.png");
}

TEST_F(LayoutTable, SizesSetByCodeScaleUnlessTold) {
  ui::DpiManager::GetInstance()->SetScale(150);
  ui::Control control;
  control.SetFixedWidth(16);
  EXPECT_EQ(control.GetFixedWidth(), 24);
  control.SetFixedWidth(284, true, false);
  EXPECT_EQ(control.GetFixedWidth(), 284);
  control.SetFixedHeight(30);
  EXPECT_EQ(control.GetFixedHeight(), 45);
  int value = 300;
  ui::DpiManager::GetInstance()->ScaleInt(value);
  EXPECT_EQ(value, 450);
  ui::DpiManager::GetInstance()->SetScale(125);
  EXPECT_EQ(ui::DpiManager::GetInstance()->ScaleValue(5), 6) << "rounded like MulDiv";
  EXPECT_EQ(ui::DpiManager::GetInstance()->ScaleValue(-5), -6);
  ui::DpiManager::GetInstance()->SetAdaptDPI(false);
  EXPECT_EQ(ui::DpiManager::GetInstance()->ScaleValue(5), 5);
  EXPECT_EQ(ui::DpiManager::GetInstance()->GetScale(), 100);
  ui::DpiManager::GetInstance()->SetAdaptDPI(true);
  ui::DpiManager::GetInstance()->SetDpi(144);
  EXPECT_EQ(ui::DpiManager::GetInstance()->GetScale(), 150);
}

TEST(ImageDescription, ParsesAndResolvesNames) {
  ui::DpiManager::GetInstance()->SetScale(150);
  auto frame = ui::ParseImageDescription(
      u"file='./skin/images/img_loading.png' sourcescale='true' source='0,0,230,240' destscale='true' dest='0,0,230,240'",
      u"skin/themes/default/");
  EXPECT_EQ(frame.resolved, u"skin/images/img_loading.png");
  ASSERT_TRUE(frame.source && frame.dest);
  EXPECT_EQ(*frame.source, UiRect(0, 0, 345, 360));
  EXPECT_EQ(*frame.dest, UiRect(0, 0, 345, 360));
  auto later = ui::ParseImageDescription(u"file='./skin/images/img_loading.png' sourcescale='true' source='230,0,460,280'",
                                         u"skin/themes/default/");
  EXPECT_EQ(*later.source, UiRect(345, 0, 690, 420));
  EXPECT_FALSE(later.dest.has_value());
  auto unscaled = ui::ParseImageDescription(u"file='a.png' source='0,0,10,10' dest='1,1,5,5' corner='2,2,2,2' fade='128'",
                                            u"skin/themes/default/cef/");
  EXPECT_EQ(*unscaled.source, UiRect(0, 0, 10, 10));
  EXPECT_EQ(*unscaled.dest, UiRect(1, 1, 5, 5));
  EXPECT_EQ(unscaled.corner, UiRect(2, 2, 2, 2));
  EXPECT_EQ(unscaled.fade, 128);
  EXPECT_EQ(unscaled.resolved, u"skin/themes/default/cef/a.png");
  ui::DpiManager::GetInstance()->SetScale(100);

  struct PathCase {
    std::u16string name, base, resolved;
    bool on_disk;
  };
  const PathCase paths[] = {
      {u"./skin/images/img_red_dot.png", u"skin/themes/default/", u"skin/images/img_red_dot.png", false},
      {u"skin\\images\\default_soft_icon.png", u"skin/themes/default/", u"skin/images/default_soft_icon.png", false},
      {u"../public/animation/ani_loading.gif", u"skin/themes/default/cef/",
       u"skin/themes/default/public/animation/ani_loading.gif", false},
      {u"C:\\prog\\softiconcache\\12.png", u"skin/themes/default/", u"C:\\prog\\softiconcache\\12.png", true},
      {u"\\tmp\\x.png", u"skin/themes/default/", u"\\tmp\\x.png", true},
      {u"images/a.png", u"skin/themes/default/", u"skin/themes/default/images/a.png", false},
  };
  for (const auto& p : paths) {
    bool on_disk = false;
    EXPECT_EQ(ui::ResolveSkinPath(p.name, p.base, &on_disk), p.resolved) << ui::U8(p.name);
    EXPECT_EQ(on_disk, p.on_disk) << ui::U8(p.name);
  }
}

class SkinArchive : public ::testing::Test {
 protected:
  void SetUp() override { uitest::StartKit(); }
  void TearDown() override { uitest::StopKit(); }
};

TEST_F(SkinArchive, OpensFromMemoryWithStylesAndLayouts) {
  EXPECT_TRUE(ui::GlobalManager::IsUseZip());
  EXPECT_EQ(ui::GlobalManager::GetThemePath(), u"skin/themes/default/");
  EXPECT_EQ(ui::GlobalManager::GetFont(u"system_bold_14").size, 14);
  EXPECT_TRUE(ui::GlobalManager::GetFont(u"system_bold_14").bold);
  EXPECT_EQ(ui::GlobalManager::GetFont(u"").name, u"微软雅黑");
  EXPECT_EQ(ui::GlobalManager::ParseColor(u"itemborder"), 0xFFE5E5E5u);
  EXPECT_EQ(ui::GlobalManager::ParseColor(u"#80102030"), 0x80102030u);
  EXPECT_TRUE(ui::GlobalManager::LoadLayout(u"test/main.xml"));
  EXPECT_TRUE(ui::GlobalManager::LoadLayout(u"menu\\menu.xml"));
  EXPECT_FALSE(ui::GlobalManager::LoadLayout(u"test/missing.xml"));
  EXPECT_TRUE(ui::GlobalManager::IsImageFile(u"./skin/images/img_red_dot.png"));
  EXPECT_TRUE(ui::GlobalManager::IsImageFile(u"public/animation/ani_loading.gif"));
  EXPECT_FALSE(ui::GlobalManager::IsImageFile(u"skin/images/not_an_image.png"));
  EXPECT_FALSE(ui::GlobalManager::IsImageFile(u"skin/images/missing.png"));
  std::string bytes;
  EXPECT_TRUE(ui::GlobalManager::ReadFile(u"skin/images/img_red_dot.png", false, bytes));
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
}

TEST_F(SkinArchive, BrokenArchivesAreRefused) {
  std::string junk = "PK\x03\x04 this is not really a zip archive";
  EXPECT_FALSE(ui::GlobalManager::OpenResZip(junk.data(), junk.size(), ""));
  EXPECT_FALSE(ui::GlobalManager::IsUseZip());
  EXPECT_FALSE(ui::GlobalManager::OpenResZip(nullptr, 0, ""));
}

TEST_F(SkinArchive, RowsLoadTheirOwnLayout) {
  auto* row = new ui::ListContainerElement();
  std::vector<std::u16string> asked;
  ui::GlobalManager::FillBoxWithCache(row, u"test/row.xml", [&](const std::u16string& name) -> ui::Control* {
    asked.push_back(name);
    return name == u"Custom" ? new ui::Control() : nullptr;
  });
  EXPECT_EQ(asked, std::vector<std::u16string>{u"Custom"});
  EXPECT_EQ(row->GetLayoutKind(), ui::LayoutKind::kHorizontal);
  EXPECT_EQ(row->GetFixedHeight(), 60);
  EXPECT_EQ(row->GetBkColor(), u"white");
  ASSERT_TRUE(row->FindSubControl(u"custom"));
  ui::Control* icon = row->FindSubControl(u"icon");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->GetBkImageInfo().resolved, u"skin/themes/default/public/animation/ani_loading.gif");
  EXPECT_TRUE(icon->IsGifPlaying());
  // Images set by code start from the theme folder.
  icon->SetBkImage(u"images/x.png");
  EXPECT_EQ(icon->GetBkImageInfo().resolved, u"skin/themes/default/images/x.png");

  ui::ListBox list;
  list.Add(row);
  list.SetPos(UiRect(0, 0, 400, 200));
  EXPECT_EQ(row->GetPos(), UiRect(0, 0, 400, 60));
  EXPECT_EQ(icon->GetPos(), UiRect(10, 5, 58, 53));
  EXPECT_EQ(row->FindSubControl(u"btn_detail")->GetPos(), UiRect(310, 15, 370, 45));
}

}  // namespace
