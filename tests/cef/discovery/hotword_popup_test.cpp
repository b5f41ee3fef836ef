// The hot-word pop-up: its two columns from the configuration, and what a
// click on a word or a tile tells the main window.
#include "cef/discovery/hotword_form.h"

#include <gtest/gtest.h>

#include "cef/discovery/hot_word_cfg_mgr.h"
#include "cef/discovery/hotsoft_item.h"
#include "cef/discovery/hotword_item.h"
#include "cef/discovery/popup_placement.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "tests/cef/discovery/discovery_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using discovery::HotsoftItem;
using discovery::HotwordForm;
using discovery::HotwordItem;
using discoverytest::MessageSink;
using discoverytest::Pump;

// Feeds the pop-up generated JSON, clicks it with window messages and checks both what it displays
// and which messages reach its owner. Config builds the text, config_ loads it, and Open hands
// config_ to a new form whose owner is a MessageSink that records what it receives. Clicks are
// sent directly, while the reports they cause are awaited by pumping the queue. Each test body
// runs on the UI thread, between the fixture's StartKit and StopKit, and loads config_ before
// opening the form, except where late loading is the point.
std::string Config(int words, int soft) {
  std::string jrrs, djdzy;
  // Ids run 1001, 0, 1003 and so on: the second word carries softId 0, and a test clicks it as
  // Word(form, 1). With words = 0 the loop adds nothing and the array stays empty but valid.
  for (int i = 1; i <= words; ++i)
    jrrs += std::string(i > 1 ? "," : "") + "{\"softId\":" + std::to_string(i == 2 ? 0 : 1000 + i) +
            ",\"name\":\"热词" + std::to_string(i) + "\"}";
  // Tile ids start at 2001, so Tile(form, 1) is 软件2 with id 2002, the value the click test
  // expects.
  for (int i = 1; i <= soft; ++i)
    djdzy += std::string(i > 1 ? "," : "") + "{\"softId\":" + std::to_string(2000 + i) + ",\"name\":\"软件" +
             std::to_string(i) + "\",\"logo\":\"\"}";
  return "{\"jrrs\":[" + jrrs + "],\"djdzy\":[" + djdzy + "]}";
}

class HotwordPopup : public ::testing::Test {
 protected:
  void SetUp() override { discoverytest::StartKit(); }
  void TearDown() override { discoverytest::StopKit(); }

  // The form gets the address of config, so config must outlive it. The form is not deleted here;
  // tests end it through its window. EXPECT_TRUE is used because the ASSERT macros cannot return
  // from a function that has a result.
  HotwordForm* Open(MessageSink* owner, CHotWordCfgMgr& config) {
    auto* form = new HotwordForm(owner->GetHWND(), ui::CPoint(100, 50), discovery::kMainWindowPopupFlags, &config);
    EXPECT_TRUE(form->Create(owner->GetHWND(), u"Hotword", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, true));
    form->Popup();
    return form;
  }
  static ui::Box* Words(HotwordForm* form) { return dynamic_cast<ui::Box*>(form->FindControl(u"tbox_hotword")); }
  static ui::Box* Tiles(HotwordForm* form) { return dynamic_cast<ui::Box*>(form->FindControl(u"tbox_hotsoft")); }
  // Indexes count from 0 while Config numbers from 1, so Word(form, 2) is 热词3.
  static HotwordItem* Word(HotwordForm* form, int i) { return dynamic_cast<HotwordItem*>(Words(form)->GetItemAt(i)); }
  static HotsoftItem* Tile(HotwordForm* form, int i) { return dynamic_cast<HotsoftItem*>(Tiles(form)->GetItemAt(i)); }

  static void Click(ui::Window* window, ui::Control* control) {
    // The click lands at the centre: edges 10 and 30 give x 20. The position is read once, before
    // the first message, so the control is not touched again after a click that closes its window.
    ui::UiRect r = control->GetPos();
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(window->GetHWND(), WM_MOUSEMOVE, 0, at);
    SendMessageW(window->GetHWND(), WM_LBUTTONDOWN, 0, at);
    SendMessageW(window->GetHWND(), WM_LBUTTONUP, 0, at);
  }

  // Must stay above config_: members are built in declaration order, and config_ takes its path
  // from dir_.
  testsupport::TempDir dir_;
  CHotWordCfgMgr config_{"unused", os::WindowsPath(dir_ / "Orlenmark.ini")};
};

TEST_F(HotwordPopup, ShowsTenNumberedHotWordsTheFirstThreeMarkedAndEveryTile) {
  testsupport::RunOnUiThread([&] {
    // Twelve words are two more than the column shows, so a count of 10 proves the cut; the six
    // tiles all fit.
    config_.Load(Config(12, 6));
    MessageSink* owner = discoverytest::NewSink();
    HotwordForm* form = Open(owner, config_);
    ASSERT_EQ(Words(form)->GetCount(), 10);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(Word(form, i)->NumberLabel()->GetText(), os::Utf8ToUtf16(std::to_string(i + 1)));
      EXPECT_EQ(Word(form, i)->WordButton()->GetText(), u"热词" + os::Utf8ToUtf16(std::to_string(i + 1)));
    }
    EXPECT_EQ(Word(form, 0)->NumberLabel()->GetClass(), u"lbl_num_1");
    EXPECT_EQ(Word(form, 1)->NumberLabel()->GetClass(), u"lbl_num_2");
    EXPECT_EQ(Word(form, 2)->NumberLabel()->GetClass(), u"lbl_num_3");
    EXPECT_EQ(Word(form, 3)->NumberLabel()->GetClass(), u"lbl_num");
    ASSERT_EQ(Tiles(form)->GetCount(), 6);
    EXPECT_EQ(Tile(form, 5)->NameButton()->GetText(), u"软件6");
    EXPECT_EQ(Tile(form, 5)->NameButton()->GetToolTipText(), u"软件6");
    EXPECT_EQ(Tile(form, 0)->InstallButton()->GetText(), u"安装");
    // One pixel below the anchor, the visible size of the layout.
    EXPECT_EQ(form->GetWindowRect().left, 100);
    EXPECT_EQ(form->GetWindowRect().top, 51);
    EXPECT_EQ(form->GetWindowRect().GetWidth(), 545);
    EXPECT_EQ(form->GetWindowRect().GetHeight(), 290);
    DestroyWindow(form->GetHWND());
    DestroyWindow(owner->GetHWND());
  });
}

TEST_F(HotwordPopup, AHotWordSearchesForItselfAndThePopupStays) {
  testsupport::RunOnUiThread([&] {
    config_.Load(Config(3, 0));
    MessageSink* owner = discoverytest::NewSink();
    HotwordForm* form = Open(owner, config_);
    Click(form, Word(form, 2)->WordButton());
    // Waiting for the search message is enough for the checks below only if the text message
    // reaches the owner before it, so this also pins their order.
    ASSERT_TRUE(Pump([&] { return !owner->Of(UM_SEARCH_KEYWORD).empty(); }));
    ASSERT_EQ(owner->Of(UM_SET_SEARCH_TEXT).size(), 1u);
    EXPECT_EQ(owner->Of(UM_SET_SEARCH_TEXT)[0].text, u"热词3");
    EXPECT_EQ(owner->Of(UM_SET_SEARCH_TEXT)[0].lparam, 0);
    EXPECT_TRUE(IsWindow(form->GetHWND()));
    // A word without a program id is shown, but does nothing.
    owner->received.clear();
    Click(form, Word(form, 1)->WordButton());
    // Nothing signals that a message will not come, so the queue runs for a fixed time before the
    // sink is found empty.
    discoverytest::PumpFor(200);
    EXPECT_TRUE(owner->received.empty());
    DestroyWindow(form->GetHWND());
    DestroyWindow(owner->GetHWND());
  });
}

TEST_F(HotwordPopup, ATileOpensItsPageOrInstallsAndClosesThePopup) {
  // install is the lparam expected with UM_OPEN_SOFT_PAGE: 0 opens the page, 1 also asks it to
  // install.
  struct Case {
    const char* what;
    const char* control;
    LPARAM install;
  };
  for (const Case& c : {Case{"name", "soft_name", 0}, Case{"icon", "soft_image", 0},
                        Case{"install button", "btn_hotsoft_install", 1}}) {
    testsupport::RunOnUiThread([&] {
      // config_ lives through all three cases, so the first pass loads it and the later ones reuse
      // it. The form and its owner are new each time, because the click closes the pop-up.
      if (!config_.IsLoaded()) config_.Load(Config(0, 3));
      MessageSink* owner = discoverytest::NewSink();
      HotwordForm* form = Open(owner, config_);
      // Kept apart from the form, which must not be asked for its handle once its window is gone.
      HWND popup = form->GetHWND();
      HotsoftItem* tile = Tile(form, 1);
      // The cast makes the first branch a ui::Control*, the type to which the result of the other
      // branches is converted.
      ui::Control* target = std::string(c.control) == "soft_name"    ? static_cast<ui::Control*>(tile->NameButton())
                            : std::string(c.control) == "soft_image" ? tile->IconButton()
                                                                     : tile->InstallButton();
      Click(form, target);
      ASSERT_TRUE(Pump([&] { return !owner->Of(UM_OPEN_SOFT_PAGE).empty() && !IsWindow(popup); })) << c.what;
      // at() checks the index, since the pump did not wait for this message; it did wait for the
      // page message read next.
      EXPECT_EQ(owner->Of(UM_SET_SEARCH_TEXT).at(0).text, u"软件2") << c.what;
      EXPECT_EQ(owner->Of(UM_OPEN_SOFT_PAGE)[0].wparam, 2002u) << c.what;
      EXPECT_EQ(owner->Of(UM_OPEN_SOFT_PAGE)[0].lparam, c.install) << c.what;
      // The pump has already seen the pop-up's window end, so the owner alone is left.
      DestroyWindow(owner->GetHWND());
    });
  }
}

TEST_F(HotwordPopup, RightAndDoubleClicksDoNothing) {
  testsupport::RunOnUiThread([&] {
    config_.Load(Config(3, 3));
    MessageSink* owner = discoverytest::NewSink();
    HotwordForm* form = Open(owner, config_);
    // Aims at the name button, where a plain left click would open the page, so a wrongly handled
    // message would show up in the sink.
    ui::UiRect r = Tile(form, 0)->NameButton()->GetPos();
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    for (UINT message : {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_CONTEXTMENU})
      EXPECT_EQ(SendMessageW(form->GetHWND(), message, 0, at), 0);
    discoverytest::PumpFor(200);
    EXPECT_TRUE(owner->received.empty());
    EXPECT_TRUE(IsWindow(form->GetHWND()));
    DestroyWindow(form->GetHWND());
    DestroyWindow(owner->GetHWND());
  });
}

TEST_F(HotwordPopup, APopupMadeBeforeTheConfigurationArrivedFillsItselfWhenShownAgain) {
  testsupport::RunOnUiThread([&] {
    MessageSink* owner = discoverytest::NewSink();
    HotwordForm* form = Open(owner, config_);
    EXPECT_EQ(Words(form)->GetCount(), 0);
    EXPECT_FALSE(form->IsFilled());
    // Hidden, not destroyed: the same form object has to notice on its next Popup that it is still
    // unfilled.
    form->ShowWindow(false, false);
    config_.Load(Config(4, 2));
    form->Popup();
    EXPECT_EQ(Words(form)->GetCount(), 4);
    EXPECT_EQ(Tiles(form)->GetCount(), 2);
    // Shown once more, it does not fill itself twice.
    form->ShowWindow(false, false);
    form->Popup();
    EXPECT_EQ(Words(form)->GetCount(), 4);
    DestroyWindow(form->GetHWND());
    DestroyWindow(owner->GetHWND());
  });
}

// A tile for each of 20,000 hot programs froze the window and the exit.
TEST_F(HotwordPopup, TwentyThousandHotProgramsGiveTheTilesTheLayoutHolds) {
  testsupport::RunOnUiThread([&] {
    config_.Load(Config(20000, 20000));
    MessageSink* owner = discoverytest::NewSink();
    HotwordForm* form = Open(owner, config_);
    EXPECT_EQ(Words(form)->GetCount(), 10);
    // Asserted rather than expected, because Tile(form, 5) below needs a sixth tile to exist.
    ASSERT_EQ(Tiles(form)->GetCount(), 6);
    EXPECT_EQ(Tile(form, 5)->NameButton()->GetText(), u"软件6");
    // All six lie inside the pop-up's column: its layout holds them.
    EXPECT_LE(Tile(form, 5)->GetPos().bottom, Tiles(form)->GetParent()->GetPos().bottom);
    DestroyWindow(form->GetHWND());
    DestroyWindow(owner->GetHWND());
  });
}

}  // namespace
