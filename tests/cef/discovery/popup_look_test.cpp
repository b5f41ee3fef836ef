// The two pop-ups on the GTK window system of the process's own display,
// filled with the demo catalogue's data: their pictures (saved in the
// process's screenshot folder) show every row's text, and the row under the
// mouse stands out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cef/discovery/hot_word_cfg_mgr.h"
#include "cef/discovery/hotword_form.h"
#include "cef/discovery/popup_placement.h"
#include "cef/discovery/search_list_form.h"
#include "cef/discovery/searchlist_item.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "platform/ui/control/box.h"
#include "platform/ui/gtk/gtk_window_system.h"
#include "platform/ui/gtk/screenshot.h"
#include "tests/cef/discovery/discovery_fixture.h"
#include "tests/platform/ui/gtk/gtk_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

using discoverytest::MessageSink;

// Shows both pop-ups as real GTK windows and judges them by the pixels of a screenshot instead of
// by their controls' state. The drop-down gets a fixed reply straight through OnSearchReply, and
// the hot-word pop-up loads its data from a demo file. The controls' positions then tell which
// part of each picture to examine. The window system is installed before the kit starts and
// removed after the kit stops, with all windows destroyed before either goes.
std::string DemoFile(const std::string& name) {
  std::ifstream in(std::string(OM_SOURCE_DIR) + "/demo/catalogue/" + name, std::ios::binary);
  std::stringstream text;
  // A file that cannot be opened gives an empty string here, not an error; the checks for filled
  // boxes further down would catch it.
  text << in.rdbuf();
  return text.str();
}

std::u16string DemoSearchReply() {
  // All four entries have a downurl, without which the drop-down would drop them, so four rows are
  // expected.
  return uR"({"keyword":"影","totalCount":4,"softwares":[
    {"softid":1005,"softname":"港湾影音","filename":"HarborPlayer_setup.exe","downurl":"https://x/1","filelogo":""},
    {"softid":1012,"softname":"相册大师","filename":"PhotoAlbum_setup.exe","downurl":"https://x/2","filelogo":""},
    {"softid":1003,"softname":"像素画板","filename":"PixelPainter_setup.exe","downurl":"https://x/3","filelogo":""},
    {"softid":1007,"softname":"轻办公（文字、表格与演示）","filename":"OfficeLite_setup.exe","downurl":"https://x/4","filelogo":""}]})";
}

class PopupLook : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so no GTK call is made without a display.
    if (!gtktest::HasDisplay()) GTEST_SKIP() << "no display";
  }
};

TEST_F(PopupLook, SearchDropDownAndHotWordPopup) {
  testsupport::RunOnUiThread([&] {
    ASSERT_TRUE(uigtk::InstallGtkWindowSystem());
    discoverytest::StartKit();
    MessageSink* owner = discoverytest::NewSink();

    auto* list = new discovery::SearchListForm(owner->GetHWND(), ui::CPoint(40, 40), discovery::kMainWindowPopupFlags,
                                               u"");
    ASSERT_TRUE(list->Create(owner->GetHWND(), u"SearchList", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, true));
    list->Popup();
    // The reply is passed as a raw pointer and is not freed here.
    list->OnSearchReply(new discovery::SearchReply(discovery::ReadSearchReply(DemoSearchReply())));
    auto* rows = dynamic_cast<ui::ListBox*>(list->FindControl(u"list_search"));
    ASSERT_EQ(rows->GetCount(), 4);
    // The second row under the mouse.
    ui::UiRect second = rows->GetItemAt(1)->GetPos();
    SendMessageW(list->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(second.left + 30, (second.top + second.bottom) / 2));
    // Gives the hover state and the repaint time to reach the window before the picture is taken.
    discoverytest::PumpFor(300);
    {
      gtktest::Shot shot(list->GetHWND(), "discovery_search_list");
      for (int i = 0; i < rows->GetCount(); ++i)
        EXPECT_GT(shot.DarkPixels(rows->GetItemAt(i)->GetPos()), 20) << "row " << i << " shows no text: " << shot.path();
      // The hovered row's background is not the others'.
      auto background = [&](int i) {
        ui::UiRect r = rows->GetItemAt(i)->GetPos();
        // Samples near the top right corner, away from the text: a row with right edge 273 and top
        // 60 is read at x 270, y 62.
        return shot.At(r.right - 3, r.top + 2);
      };
      // Row 0 serves as the plain colour: hovered row 1 must differ from it and row 2 must match
      // it.
      EXPECT_NE(background(1), background(0)) << shot.path();
      EXPECT_EQ(background(2), background(0)) << shot.path();
    }

    testsupport::TempDir dir;
    // The form keeps using this local through its address, so its window is destroyed before the
    // lambda ends.
    CHotWordCfgMgr config("unused", os::WindowsPath(dir / "Orlenmark.ini"));
    config.Load(DemoFile("hotword2023.json"));
    // The drop-down starts at x 40 and is 273 wide, ending at 313, so an anchor at 400 keeps the
    // two windows apart.
    auto* hotword = new discovery::HotwordForm(owner->GetHWND(), ui::CPoint(400, 40),
                                               discovery::kMainWindowPopupFlags, &config);
    ASSERT_TRUE(hotword->Create(owner->GetHWND(), u"Hotword", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, true));
    hotword->Popup();
    discoverytest::PumpFor(300);
    {
      gtktest::Shot shot(hotword->GetHWND(), "discovery_hotword");
      for (const char16_t* name : {u"tbox_hotword", u"tbox_hotsoft"}) {
        auto* box = dynamic_cast<ui::Box*>(hotword->FindControl(name));
        ASSERT_NE(box, nullptr);
        // An empty box would let the loop below pass without looking at a single pixel.
        ASSERT_GT(box->GetCount(), 0);
        for (int i = 0; i < box->GetCount(); ++i)
          EXPECT_GT(shot.DarkPixels(box->GetItemAt(i)->GetPos()), 20)
              << os::Utf16ToUtf8(name) << " " << i << " shows no text: " << shot.path();
      }
    }

    DestroyWindow(hotword->GetHWND());
    DestroyWindow(list->GetHWND());
    DestroyWindow(owner->GetHWND());
    discoverytest::StopKit();
    uigtk::UninstallGtkWindowSystem();
  });
}

}  // namespace
