#include "cef/uninstall/uninstall_item.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "cef/uninstall/uninstall_icons.h"
#include "cef/uninstall/uninstall_pane_rules.h"
#include "foundation/string_utils.h"
#include "platform/os/resources.h"
#include "platform/ui/control/button.h"
#include "platform/ui/core/global_manager.h"
#include "platform/ui/core/event.h"
#include "tests/cef/uninstall/message_window.h"
#include "tests/cef/uninstall/residue_fixture.h"

namespace {

using namespace uninstalltest;

// The program's own skin (linked into this test), without a window.
class UninstallRows : public ::testing::Test {
 protected:
  UninstallRows() {
    ::setenv("TZ", "UTC", 1);
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(131), u"THEME");
    const void* bytes = LockResource(LoadResource(nullptr, resource));
    ui::GlobalManager::OpenResZip(bytes, SizeofResource(nullptr, resource), "");
    ui::GlobalManager::Startup(u"skin\\", nullptr, u"themes\\default", u"lang\\zh_CN");
  }
  ~UninstallRows() override {
    for (auto* row : rows_) delete row;
    ui::GlobalManager::Shutdown();
    ui::GlobalManager::CloseResZip();
  }
  UninstallItem* Row(const UninstallSoftRecord& record) {
    auto* row = new UninstallItem(window_.hwnd());
    ui::GlobalManager::FillBoxWithCache(row, UninstallItem::kLayout);
    row->InitItem(record);
    rows_.push_back(row);
    return row;
  }
  static std::u16string TextOf(ui::Box* row, const char16_t* name) { return row->FindSubControl(name)->GetText(); }
  static bool Visible(ui::Box* row, const char16_t* name) { return row->FindSubControl(name)->IsOwnVisible(); }
  static void Event(ui::Control* control, ui::EventType type) {
    ui::EventArgs args;
    args.Type = type;
    args.pSender = control;
    control->HandleMessage(args);
  }

  testsupport::TempPrefix prefix_;
  MessageWindow window_;
  std::vector<UninstallItem*> rows_;
};

TEST_F(UninstallRows, ProgramRowShowsItsRecordAndSendsItsIndex) {
  UninstallSoftRecord record;
  record.index = 5;
  record.display_name = u"墨光文本编辑器";
  record.size = 9017344;
  record.install_date = SYSTEMTIME{2023, 6, 1, 12, 9, 30, 0, 0};
  record.key_path = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\LumenText";
  record.icon = u"C:\\Nowhere\\x.exe,0";
  UninstallItem* row = Row(record);
  EXPECT_EQ(TextOf(row, u"label_name"), u"墨光文本编辑器");
  EXPECT_EQ(TextOf(row, u"label_date"), u"2023-06-12 \n");
  EXPECT_EQ(TextOf(row, u"label_size"), FormatByteSize(9017344));
  EXPECT_EQ(TextOf(row, u"btn_uninstall"), u"一键卸载");
  EXPECT_EQ(row->FindSubControl(u"control_img")->GetBkImage(), kDefaultProgramIcon);  // no such file
  EXPECT_FALSE(Visible(row, u"btn_showtip"));
  Event(row, ui::kEventMouseMove);
  EXPECT_TRUE(Visible(row, u"btn_showtip"));
  Event(row, ui::kEventMouseLeave);
  EXPECT_FALSE(Visible(row, u"btn_showtip"));

  row->FindSubControl(u"btn_uninstall")->SendEvent(ui::kEventClick);
  row->FindSubControl(u"btn_showtip")->SendEvent(ui::kEventClick);
  auto messages = window_.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].message, UM_UNINSTALL_SOFT);
  EXPECT_EQ(messages[0].wparam, 5u);
  EXPECT_FALSE(messages[0].posted);  // sent: the pane handles it before the click returns
  EXPECT_EQ(messages[1].message, UM_SHOW_SOFT_TIP);
  EXPECT_EQ(messages[1].wparam, 5u);

  row->SetBusy(true);
  EXPECT_FALSE(Visible(row, u"hbox_label"));
  EXPECT_TRUE(Visible(row, u"hbox_loading"));
  row->SetBusy(false);
  EXPECT_TRUE(Visible(row, u"hbox_label"));
}

TEST_F(UninstallRows, ResidueRowShowsItsPictureAndNoDetails) {
  UninstallSoftRecord record;
  record.residue = true;
  record.display_name = u"Lumen Text Editor";
  record.button_text = u"清除残留";
  record.icon = u"C:\\pictures\\1001.png";
  WriteFile(prefix_ / "pictures/1001.png", "png");
  UninstallItem* row = Row(record);
  EXPECT_EQ(TextOf(row, u"label_date"), u"-");
  EXPECT_EQ(TextOf(row, u"label_size"), u"未知大小");
  EXPECT_EQ(TextOf(row, u"btn_uninstall"), u"清除残留");
  EXPECT_EQ(row->FindSubControl(u"control_img")->GetBkImage(), u"C:\\pictures\\1001.png");
  Event(row, ui::kEventMouseMove);
  EXPECT_FALSE(Visible(row, u"btn_showtip"));
}

TEST(UninstallIcons, DisplayIconTextsNameTheirFile) {
  testsupport::TempPrefix prefix;
  WriteFile(prefix / "Program Files/App/app.exe");
  WriteFile(prefix / "Program Files/App/app.png");
  struct Case {
    const char16_t* text;
    const char16_t* path;
  };
  const Case cases[] = {
      {u"\"C:\\Program Files\\App\\app.exe\",0", u"C:\\Program Files\\App\\app.exe"},
      {u"C:\\\\Program Files\\\\App\\\\app.exe", u"C:\\Program Files\\App\\app.exe"},
      {u"C:\\Program Files\\App\\app.exe /uninstall", u"C:\\Program Files\\App\\app.exe"},
      {u"C:\\no dot here", u"C:\\"},  // the drive's root exists
      {u"C:\\Missing\\x.exe", u"C:\\Windows\\SYSTEM32\\MsiExec.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::Utf16ToUtf8(c.text));
    EXPECT_EQ(IconPathFromDisplayIcon(c.text), c.path);
  }
  EXPECT_EQ(ProgramIconImage(u"C:\\Program Files\\App\\app.exe"), u"C:\\Program Files\\App\\app.png");
  EXPECT_EQ(ProgramIconImage(u"C:\\Program Files\\App\\app.png"), u"C:\\Program Files\\App\\app.png");
  EXPECT_EQ(ProgramIconImage(u"C:\\"), kDefaultProgramIcon);
}

TEST(UninstallPaneRules, FiltersSearchFoldersAndThePanelsPlace) {
  UninstallSoftRecord office;
  office.display_name = u"Office Lite";
  office.large = true;
  UninstallSoftRecord small = office;
  small.large = false;
  small.recently_installed = true;
  UninstallSoftRecord residue;
  residue.display_name = u"Gone";
  residue.residue = true;
  EXPECT_TRUE(FilterKeeps(office, kFilterLarge, u"Office"));
  EXPECT_FALSE(FilterKeeps(office, kFilterLarge, u"office"));  // case-sensitive
  EXPECT_FALSE(FilterKeeps(small, kFilterLarge, u"Office"));
  EXPECT_TRUE(FilterKeeps(small, kFilterRecent, u""));
  EXPECT_TRUE(FilterKeeps(residue, kFilterResidue, u""));
  EXPECT_FALSE(FilterKeeps(office, kFilterProblem, u""));  // the problem category is always empty
  EXPECT_TRUE(FilterKeeps(residue, kFilterAll, u"Go"));

  UninstallSoftRecord tool;
  tool.uninstall_command = u"C:\\Tools\\App\\uninst.exe /S";
  EXPECT_EQ(TipFolder(tool), u"C:\\Tools\\App");
  tool.uninstall_command = u"MsiExec.exe /X{1}";
  EXPECT_EQ(TipFolder(tool), u"");
  tool.uninstall_command = u"\"C:\\Tools\\App\\uninst.exe\"";
  EXPECT_EQ(TipFolder(tool), u"");
  tool.install_location = u"D:\\Apps\\Tool";
  EXPECT_EQ(TipFolder(tool), u"D:\\Apps\\Tool");

  RECT above = TipRect(100, 400, 330, 195, 300);
  EXPECT_EQ(above.top, 205);
  EXPECT_EQ(above.bottom, 400);
  EXPECT_EQ(above.right - above.left, 330);
  RECT below = TipRect(100, 250, 330, 195, 300);
  EXPECT_EQ(below.top, 250);
  EXPECT_EQ(below.bottom, 445);
}

TEST_F(UninstallRows, SortKeysOrderRows) {
  auto make = [&](const char16_t* name, std::uint64_t size, WORD year) {
    UninstallSoftRecord record;
    record.display_name = name;
    record.size = size;
    if (year) record.install_date = SYSTEMTIME{year, 1, 0, 2, 0, 0, 0, 0};
    return Row(record);
  };
  UninstallItem* zeta = make(u"Zeta", 10, 2020);
  UninstallItem* alpha = make(u"alpha", 500, 2024);
  UninstallItem* undated = make(u"Mid", 0, 0);
  EXPECT_EQ(CompareUninstallRows(*zeta, *alpha, kSortName), -1);  // 'Z' before 'a' by code unit
  EXPECT_EQ(CompareUninstallRows(*alpha, *zeta, kSortSize), -1);  // largest first
  EXPECT_EQ(CompareUninstallRows(*alpha, *zeta, kSortInstallTime), -1);  // newest first
  EXPECT_EQ(CompareUninstallRows(*undated, *zeta, kSortInstallTime), 1);  // undated last
  EXPECT_EQ(CompareUninstallRows(*undated, *undated, kSortInstallTime), 0);
}

}  // namespace
