// The program's windows, pop-ups and focus as a desktop user meets them, with
// the pointer and keyboard on its display (xdotool) and what the screen shows:
// the search pop-ups closing on a press into the page, the search box taking
// the keyboard back, the tray after a second start, the tab click that
// reloads its page, the uninstall box's prompt, and the exit's count of
// running downloads. Each suite runs on a bare display and under a window
// manager.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/window_calls.h"
#include "tests/support/own_home.h"
#include "tests/e2e/clicks_pointer.h"
#include "tests/e2e/desktop_tray.h"
#include "tests/e2e/user_road.h"
#include "tests/support/own_desktop.h"

namespace road {
namespace {

using e2e::FindXWindow;
using e2e::WaitForXWindow;

constexpr Point kPageBlank{1000, 120};           // the home page's top, off its cards and links
constexpr Point kSearchBoxBottomStrip{170, 38};  // the lower edge of the search box, below its caret (270 x 4)
constexpr Point kUninstallPrompt{180, 18};       // the uninstall box's prompt (120 x 16 from here)
constexpr Point kUninstallBoxText{280, 26};      // on the prompt, inside the box's edit (it begins at 224)
constexpr Point kUninstallListBlank{600, 650};   // the uninstall pane below its rows
constexpr Point kUninstallAllFilter{201, 80};    // the pane's 全部 filter option, chosen from the start
constexpr Point kTitleBarBlank{780, 26};         // the title bar's empty part on the uninstall pane
constexpr Point kRecommendTab{75, 85};
constexpr Rgb kListBorder{0xdd, 0xe2, 0xe8};
constexpr Rgb kRowHot{0xee, 0xf5, 0xfe};  // a drop-down row under the pointer
constexpr Rgb kPromptGrey{0x99, 0x99, 0x99};

using e2e::Count;

// The whole screen, kept for a look: bare- or wm- before the name.
void Shot(const std::string& name) {
  MainWindowOnScreen::Screenshot(testsupport::ProcessFolder("screenshots") + "/" + testsupport::DesktopName() + "-" +
                                 name + ".png");
}

bool Shown(const std::string& window_class) { return FindXWindow(window_class).has_value(); }
bool WaitHidden(const std::string& window_class) {
  return WaitUntil([&] { return !Shown(window_class); }, kPatience);
}

class Desktop : public UserRoad {
 protected:
  Desktop() = default;
  explicit Desktop(std::vector<std::string> server_options) : UserRoad(std::move(server_options)) {}

  void SetUp() override {
    ASSERT_TRUE(testsupport::UseOwnDesktop()) << "no desktop " << testsupport::WantedWindowManager();
    UserRoad::SetUp();
  }

  void AddToIni(const std::string& lines) const {
    ASSERT_TRUE(e2e::AddToSoftSection(world_.program() + "/Orlenmark.ini", lines));
  }
  void Close() { PostMessageW(FindWindowW(u"Orlenmark", u"岚柏软件管家"), 0x0010 /* WM_CLOSE */, 0, 0); }
};

TEST_F(Desktop, TheSearchPopUpsCloseOnAPressIntoThePageAndTheBoxTakesTheKeyboardBack) {
  StartAndSeeHome();
  const std::string box_edge = screen_.Pixels(kSearchBoxBottomStrip.x, kSearchBoxBottomStrip.y, 270, 4);

  // The hot-word pop-up under the empty box; its shadow leaves the box alone.
  screen_.Click(kSearchBox.x, kSearchBox.y);
  ASSERT_TRUE(WaitForXWindow("Hotword")) << "no hot-word pop-up";
  EXPECT_TRUE(
      WaitUntil([&] { return screen_.Pixels(kSearchBoxBottomStrip.x, kSearchBoxBottomStrip.y, 270, 4) == box_edge; },
                std::chrono::seconds(5)))
      << "the pop-up's shadow lies over the search box";
  Shot("hotword-open");
  screen_.Click(kPageBlank.x, kPageBlank.y);
  EXPECT_TRUE(WaitHidden("Hotword")) << "a press into the page left the hot-word pop-up open";
  Shot("hotword-closed-by-page");

  // The drop-down for typed text; its border stays drawn around its rows.
  screen_.Click(kSearchBox.x, kSearchBox.y);
  MainWindowOnScreen::Type("pdf");
  std::optional<e2e::Placement> list = WaitForXWindow("SearchList");
  ASSERT_TRUE(list) << "no search drop-down";
  ASSERT_TRUE(WaitUntil([&] { return (list = FindXWindow("SearchList")) && list->height > 60; }, kPatience));
  // The left border beside the first row, and the bottom border below the last.
  EXPECT_TRUE(WaitUntil([&] { return e2e::CountColourOnScreen(list->x, list->y + 40, 1, 50, kListBorder, 6) == 50; },
                        std::chrono::seconds(10)))
      << "the rows cover the drop-down's border";
  // The last row is whole inside the border: under the pointer, its tint is
  // a row's full height.
  e2e::MovePointerOnScreen(list->x + 60, list->y + list->height - 25);
  EXPECT_TRUE(WaitUntil([&] { return e2e::CountColourOnScreen(list->x + 5, list->y, 1, list->height, kRowHot, 4) == 60; },
                        std::chrono::seconds(10)))
      << "the last row is cut: " << e2e::CountColourOnScreen(list->x + 5, list->y, 1, list->height, kRowHot, 4)
      << " of its 60 pixels shown";
  Shot("search-list-open");
  screen_.Click(kPageBlank.x, kPageBlank.y);
  EXPECT_TRUE(WaitHidden("SearchList")) << "a press into the page left the drop-down open";

  // The page has the keyboard now; a press in the box takes it back.
  screen_.Click(kSearchBox.x + 60, kSearchBox.y);
  MainWindowOnScreen::Key("BackSpace");
  ASSERT_TRUE(WaitForXWindow("SearchList")) << "after a press into the page the search box takes no keys";
  ASSERT_TRUE(WaitUntil([&] { return (list = FindXWindow("SearchList")) && list->height > 60; }, kPatience));
  // A press in the drop-down, then one in the box: typing reaches the box.
  e2e::ClickAtScreen(list->x + 200, list->y + 17);  // the drop-down's header
  const std::string box_before = screen_.Pixels(kSearchBox.x - 60, kSearchBox.y - 10, 200, 20);
  screen_.Click(kSearchBox.x + 60, kSearchBox.y);
  MainWindowOnScreen::Type("f");
  EXPECT_TRUE(WaitUntil([&] { return screen_.Pixels(kSearchBox.x - 60, kSearchBox.y - 10, 200, 20) != box_before; },
                        std::chrono::seconds(10)))
      << "after a press in the drop-down the search box takes no keys";
  Shot("search-box-typed-after-list");

  // A chosen row opens its page under a closed drop-down.
  ASSERT_TRUE(WaitUntil([&] { return (list = FindXWindow("SearchList")) && list->height > 60; }, kPatience));
  e2e::ClickAtScreen(list->x + 80, list->y + 35 + 30);
  EXPECT_TRUE(WaitHidden("SearchList")) << "the drop-down stays after a row was chosen";
  EXPECT_TRUE(run_->WaitForLog("/quellora/100")) << run_->Log();
  Shot("search-row-chosen");
  Close();
  EXPECT_EQ(run_->Wait(), 0);
}

TEST_F(Desktop, TheUninstallBoxTakesTheKeyboardOnAPressAndShowsItsPromptAgainWhenLeftEmpty) {
  StartAndSeeHome();
  screen_.Click(kUninstallTab.x, kUninstallTab.y);
  ASSERT_TRUE(WaitUntil([&] { return RescanButtonShown(); }, kPatience)) << "the uninstall pane did not open";
  auto prompt_shown = [&] {
    return screen_.CountColour(kUninstallPrompt.x, kUninstallPrompt.y, 120, 16, kPromptGrey, 40) > 30;
  };
  // Typed text, not the caret alone.
  auto text_shown = [&] {
    return screen_.CountColour(kUninstallPrompt.x, kUninstallPrompt.y, 120, 16, kDarkText, 60) > 30;
  };
  ASSERT_TRUE(WaitUntil(prompt_shown, kPatience)) << "no prompt in the uninstall box";
  // Presses that leave the box, on places that take the keyboard themselves
  // and on places that do not.
  struct Case {
    const char* where;
    Point at;
  } cases[] = {
      {"the pane's list below its rows", kUninstallListBlank},
      {"the filter option already chosen", kUninstallAllFilter},
      {"the title bar between the rescan and download buttons", kTitleBarBlank},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    screen_.Click(kUninstallBoxText.x, kUninstallBoxText.y);
    EXPECT_TRUE(WaitUntil([&] { return !prompt_shown(); }, std::chrono::seconds(10)))
        << "a press into the box left its prompt up";
    screen_.Click(c.at.x, c.at.y);
    EXPECT_TRUE(WaitUntil(prompt_shown, std::chrono::seconds(10))) << "the empty box left kept its prompt hidden";
  }
  Shot("uninstall-prompt-after-presses");

  // A box with text keeps it, and the keyboard, after a press elsewhere.
  screen_.Click(kUninstallBoxText.x, kUninstallBoxText.y);
  ASSERT_TRUE(WaitUntil([&] { return !prompt_shown(); }, std::chrono::seconds(10)));
  MainWindowOnScreen::Type("wxyz");
  EXPECT_TRUE(WaitUntil(text_shown, std::chrono::seconds(10))) << "typing into the pressed box shows nothing";
  Shot("uninstall-box-typed");
  screen_.Click(kUninstallAllFilter.x, kUninstallAllFilter.y);
  MainWindowOnScreen::Key("BackSpace BackSpace BackSpace BackSpace");
  EXPECT_TRUE(WaitUntil([&] { return !text_shown(); }, std::chrono::seconds(10))) << "the box lost the keyboard";
  Shot("uninstall-box-emptied");
  // Emptied by the keys, it is left like any empty box.
  screen_.Click(kTitleBarBlank.x, kTitleBarBlank.y);
  EXPECT_TRUE(WaitUntil(prompt_shown, std::chrono::seconds(10))) << "the emptied box kept its prompt hidden";
  Close();
  EXPECT_EQ(run_->Wait(), 0);
}

TEST_F(Desktop, ClickingTheTabWhosePageIsShownReloadsItOnce) {
  StartAndSeeHome();
  ASSERT_TRUE(WaitUntil([&] { return Count(run_->Log(), "main window: load end") >= 1; }, kPatience)) << run_->Log();
  size_t ends = Count(run_->Log(), "main window: load end");
  size_t starts = Count(run_->Log(), "main window: load start");
  screen_.Click(kRecommendTab.x, kRecommendTab.y);
  ASSERT_TRUE(WaitUntil([&] { return Count(run_->Log(), "main window: load end") > ends; }, kPatience))
      << "the shown tab's page was not loaded again\n"
      << run_->Log();
  EXPECT_EQ(Count(run_->Log(), "main window: load start"), starts + 1) << run_->Log();
  Shot("tab-reloaded");
  Close();
  EXPECT_EQ(run_->Wait(), 0);
}

TEST_F(Desktop, HidingToTheTrayWorksAfterASecondStartAndAfterTheTrayIcon) {
  e2e::DesktopTray tray;
  ASSERT_TRUE(tray.running());
  AddToIni("ShowExitMsg=No\r\nCloseWnd=No\r\n");
  StartAndSeeHome();
  auto hide_to_tray = [&](size_t times) {
    screen_.Click(kCloseButton.x, kCloseButton.y);
    EXPECT_TRUE(WaitUntil([&] { return Count(run_->Log(), "main window: hidden to the tray") == times; }, kPatience))
        << run_->Log();
    EXPECT_TRUE(WaitUntil([&] { return !screen_.Find(); }, kPatience)) << "the window is still on the screen";
  };
  hide_to_tray(1);
  Shot("tray-hidden");
  // A second start brings the window back; the tray icon goes.
  e2e::ProgramRun second(world_, {}, std::nullopt, Environment());
  EXPECT_EQ(second.Wait(), 0) << second.Errors();
  ASSERT_TRUE(WaitUntil([&] { return screen_.Find(); }, kPatience)) << "the second start did not bring the window back";
  EXPECT_TRUE(run_->WaitForLog("main window: tray icon removed")) << run_->Log();
  Shot("tray-second-start");
  hide_to_tray(2);
  // The tray icon's press brings it back too, and it hides again.
  PostMessageW(FindWindowW(u"Orlenmark", u"岚柏软件管家"), 2026 /* tray notice */, 108, 0x0201 /* left press */);
  ASSERT_TRUE(WaitUntil([&] { return screen_.Find(); }, kPatience)) << "the tray icon did not bring the window back";
  hide_to_tray(3);
  EXPECT_EQ(run_->Log().find("no tray; minimised instead"), std::string::npos) << run_->Log();
  PostMessageW(FindWindowW(u"Orlenmark", u"岚柏软件管家"), 2026, 108, 0x0201);
  ASSERT_TRUE(WaitUntil([&] { return screen_.Find(); }, kPatience));
  Close();
  EXPECT_EQ(run_->Wait(), 0);
}

// A catalogue whose 云端笔记 installer is gone: its download fails.
class DesktopWithAFailingDownload : public Desktop {
 protected:
  DesktopWithAFailingDownload() : Desktop({"--demo", DemoWithoutCloudNotes()}) {}

  static std::string DemoWithoutCloudNotes() {
    static testsupport::TempDir dir;
    std::string demo = dir.path() + "/demo";
    if (!std::filesystem::exists(demo)) {
      std::filesystem::copy(OM_SOURCE_DIR "/demo", demo, std::filesystem::copy_options::recursive);
      std::filesystem::remove(demo + "/installers/CloudNotes_setup.exe");
    }
    return demo;
  }
};

TEST_F(DesktopWithAFailingDownload, AFailedDownloadIsNoRunningDownloadAtTheExit) {
  AddToIni("ShowExitMsg=No\r\nCloseWnd=Yes\r\n");
  StartAndSeeHome();
  const Point card = CardButton(0, 3);  // 云端笔记
  screen_.Click(card.x, card.y);
  ASSERT_TRUE(run_->WaitForLog("没找到下载包：softid:1004")) << run_->Log();
  Shot("download-failed");
  screen_.Click(kCloseButton.x, kCloseButton.y);
  ASSERT_EQ(run_->Wait(), 0) << run_->Log();
  // No warning was asked, nothing was deleted as running.
  EXPECT_EQ(e2e::ReadAll(world_.file("dialogs")).find("messagebox"), std::string::npos)
      << e2e::ReadAll(world_.file("dialogs"));
  EXPECT_EQ(run_->Log().find("删除下载任务"), std::string::npos) << run_->Log();
  EXPECT_EQ(run_->Log().find("running download(s) deleted"), std::string::npos) << run_->Log();
}

// Downloads that take minutes: the title bar shows the ring meanwhile.
class DesktopWithASlowDownload : public Desktop {
 protected:
  DesktopWithASlowDownload() : Desktop({"--installer-seconds", "240"}) {}
};

TEST_F(DesktopWithASlowDownload, TheDownloadManagerHangsFromTheRingAfterTheWindowGrew) {
  StartAndSeeHome();
  constexpr Point kDownloadArea{956, 26};
  const std::string idle = screen_.Pixels(kDownloadArea.x - 18, kDownloadArea.y - 18, 36, 36);
  screen_.Click(CardButton(0, 3).x, CardButton(0, 3).y);
  ASSERT_TRUE(run_->WaitForLog("下载开始：softid:1004")) << run_->Log();
  ASSERT_TRUE(
      WaitUntil([&] { return screen_.Pixels(kDownloadArea.x - 18, kDownloadArea.y - 18, 36, 36) != idle; }, kPatience))
      << "no ring in the title bar";
  std::optional<e2e::Placement> main = FindXWindow("Orlenmark", 1000);
  ASSERT_TRUE(main);
  const int border = (main->width - MainWindowOnScreen::kWidth) / 2;
  auto open_manager_at = [&](int content_x) -> std::optional<e2e::Placement> {
    std::optional<e2e::Placement> now = FindXWindow("Orlenmark", 1000);
    if (!now) return std::nullopt;
    e2e::ClickAtScreen(now->x + border + content_x, now->y + border + kDownloadArea.y);
    return WaitForXWindow("Download");
  };
  auto close_manager = [] {
    PostMessageW(FindWindowW(u"Download", nullptr), 0x0010 /* WM_CLOSE */, 0, 0);
    return WaitHidden("Download");
  };
  std::optional<e2e::Placement> before = open_manager_at(kDownloadArea.x);
  ASSERT_TRUE(before) << "no download manager";
  ASSERT_TRUE(close_manager());
  // The window grows by 200 to the right: the title bar's buttons move with
  // its right edge.
  const int width = main->width + 200;
  std::system(
      ("xdotool windowsize --sync " + main->id + " " + std::to_string(width) + " " + std::to_string(main->height))
          .c_str());
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::optional<e2e::Placement> now = FindXWindow("Orlenmark", 1000);
        return now && now->width == width;
      },
      kPatience))
      << "the window did not grow";
  std::optional<e2e::Placement> after = open_manager_at(kDownloadArea.x + 200);
  ASSERT_TRUE(after) << "no download manager after the window grew";
  Shot("download-manager-after-grow");
  EXPECT_NEAR(after->x - before->x, 200, 4) << "the manager opened at the download button's old place";
  ASSERT_TRUE(close_manager());
  Close();
  run_->Wait();
}

}  // namespace
}  // namespace road
