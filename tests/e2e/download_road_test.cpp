// A user's roads with downloads that take a while (the catalogue server
// sends the demo installers slowly): while one click's download runs, the
// title bar's download button is a ring that fills, its badge counts the
// download and the card shows its progress, until the program is installed;
// an exit with a download running warns first, goes on downloading when the
// warning is answered No, and on Yes exits in order, the running download
// deleted and the finished ones kept for the next start.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/clicks_pointer.h"
#include "tests/e2e/user_road.h"

namespace {

using namespace road;

// The title bar's download area (content coordinates): the ring's 28 x 28
// box and the badge's 16 x 16 at its top right.
constexpr Point kRingTopLeft{942, 12};
constexpr int kRingSize = 28;
constexpr Point kBadgeTopLeft{960, 10};
constexpr Point kDownloadButton{956, 26};
// In the download manager's window: its two tabs, the title of the first
// row (210 x 24) and the note of an empty tab (180 x 30) in its grey.
constexpr Point kInProgressTab{81, 53};
constexpr Point kDownloadedTab{216, 53};
constexpr Point kFirstRowTitle{70, 80};
constexpr Point kEmptyNote{60, 180};
constexpr Rgb kNoteGrey{0x9a, 0xa4, 0xb2};
// The ring's track (its translucent white over the title bar's blue) and the
// demo site's busy button: its border and the progress bar behind its label.
constexpr Rgb kRingTrack{110, 164, 236};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBusyBorder{0x9c, 0xcb, 0xff};
constexpr Rgb kProgressBar{0xd8, 0xea, 0xfd};

const std::string kWarning = "有下载任务待完成，退出后无法继续下载！";

class SlowDownloadRoad : public UserRoad {
 protected:
  explicit SlowDownloadRoad(int installer_seconds = 30)
      : UserRoad({"--installer-seconds", std::to_string(installer_seconds)}) {}

  int RingPixels(Rgb colour, int tolerance) {
    return screen_.CountColour(kRingTopLeft.x, kRingTopLeft.y, kRingSize, kRingSize, colour, tolerance);
  }
  int RingTrackPixels() { return RingPixels(kRingTrack, 16); }
  int RingWhitePixels() { return RingPixels(kWhite, 30); }
  // The ring is track and arc; the plain download button is a thin white
  // arrow (about 50 pixels of the box) on the blue.
  bool RingShown() { return RingTrackPixels() + RingWhitePixels() >= 90; }
  bool DownloadButtonShown() {
    int white = RingWhitePixels();
    return RingTrackPixels() < 20 && white > 30 && white < 70;
  }
  int BadgePixels() { return screen_.CountColour(kBadgeTopLeft.x, kBadgeTopLeft.y, 16, 16, kBadgeRed, 20); }

  std::string Shot(const std::string& name) const { return ::testing::TempDir() + "/download-road-" + name + ".png"; }
};

TEST_F(SlowDownloadRoad, WhileAOneClickDownloadRunsTheRingFillsTheBadgeCountsItAndTheCardShowsItsProgress) {
  StartAndSeeHome();
  EXPECT_TRUE(DownloadButtonShown());
  EXPECT_LT(BadgePixels(), 5);
  const Point card = CardButton(0, 2);  // 像素画板 (Pixel Painter)
  screen_.Click(card.x, card.y);

  int first_arc = 0, first_bar = 0;
  ASSERT_TRUE(WaitUntil([&] {
    first_arc = RingWhitePixels();
    first_bar = ButtonPixels(card, kProgressBar);
    return RingShown();
  }, kPatience)) << "no download ring in the title bar";
  MainWindowOnScreen::Screenshot(Shot("started"));
  // The ring's arc and the card's bar grow with the download.
  EXPECT_TRUE(WaitUntil([&] {
    return RingShown() && RingWhitePixels() > first_arc + 20 && ButtonPixels(card, kProgressBar) > first_bar + 300;
  }, kPatience)) << "the ring and the card's bar did not fill";
  EXPECT_TRUE(run_->WaitForLog("main window: download badge 1")) << run_->Log();
  EXPECT_TRUE(WaitUntil([&] { return BadgePixels() > 40; }, kPatience)) << "no download badge";
  EXPECT_GT(ButtonPixels(card, kBusyBorder), 120) << "the card does not show the download";
  MainWindowOnScreen::Screenshot(Shot("filling"));

  ASSERT_TRUE(run_->WaitForLog("安装程序成功：softid:1003")) << run_->Log();
  EXPECT_TRUE(WaitUntil([&] {
    return ButtonPixels(card, kButtonGrey) > 120 && ButtonPixels(card, kBusyBorder) < 20;
  }, kPatience)) << "the card does not show the program installed";
  EXPECT_TRUE(WaitUntil([&] { return DownloadButtonShown(); }, kPatience)) << "the ring is still shown";
  EXPECT_TRUE(WaitUntil([&] { return BadgePixels() < 5; }, kPatience)) << "the badge is still shown";
  EXPECT_TRUE(run_->WaitForLog("main window: download badge 0")) << run_->Log();
  MainWindowOnScreen::Screenshot(Shot("installed"));
  EXPECT_TRUE(KeyExists(u"PixelPainter"));
}

// The installer takes minutes: it is still downloading when the exit is
// chosen the second time, also on a loaded machine.
class LongDownloadRoad : public SlowDownloadRoad {
 protected:
  LongDownloadRoad() : SlowDownloadRoad(180) {}

  std::string ListFile() const { return world_.program() + "/data/ravuzuz/downloadlist.dat"; }
};

TEST_F(LongDownloadRoad, AnExitWithADownloadRunningWarnsAndTheNextStartHasOnlyTheFinishedDownloads) {
  // A download finished in an earlier run.
  std::filesystem::create_directories(world_.program() + "/data/ravuzuz");
  std::ofstream(ListFile()) << "\xEF\xBB\xBF"
                            << R"([{"fileName":"PixelPainter_setup.exe","softId":1003,"softName":"像素画板"}])";
  // The close prompt's exit twice; the warning answered No, then Yes.
  answers_ = "optExit|IDNO|optExit|IDYES";
  StartAndSeeHome();
  const Point card = CardButton(0, 3);  // 云端笔记 (Cloud Notes)
  screen_.Click(card.x, card.y);
  ASSERT_TRUE(run_->WaitForLog("下载开始：softid:1004")) << run_->Log();
  ASSERT_TRUE(WaitUntil([&] { return RingShown() && ButtonPixels(card, kBusyBorder) > 120; }, kPatience))
      << "no download ring, or the card does not show the download";

  screen_.Click(kCloseButton.x, kCloseButton.y);
  // The prompt's record, then the warning's (MB_YESNO | MB_ICONQUESTION).
  auto exit_then_warning = [](const std::string& answer) {
    return "window\tDiskAllertWnd\t\t0\toptExit\nmessagebox\t提示\t" + kWarning + "\t36\t" + answer + "\n";
  };
  const std::string warned_no = exit_then_warning("7");
  ASSERT_TRUE(WaitUntil([&] { return e2e::ReadAll(world_.file("dialogs")) == warned_no; }, kPatience))
      << e2e::ReadAll(world_.file("dialogs")) << run_->Log();
  // Answered No: the program goes on, and so does the download (the
  // card's bar grows).
  const int bar_at_no = ButtonPixels(card, kProgressBar);
  EXPECT_TRUE(WaitUntil([&] { return ButtonPixels(card, kProgressBar) > bar_at_no + 100; }, kPatience))
      << "the download stopped";
  EXPECT_FALSE(run_->Exited());
  EXPECT_TRUE(RingShown());
  EXPECT_EQ(run_->Log().find("exit: "), std::string::npos) << run_->Log();
  MainWindowOnScreen::Screenshot(Shot("exit-declined"));

  // Answered Yes: the running download is deleted and the program exits in
  // its order.
  screen_.Click(kCloseButton.x, kCloseButton.y);
  ASSERT_EQ(run_->Wait(), 0) << run_->Log();
  EXPECT_EQ(e2e::ReadAll(world_.file("dialogs")), warned_no + exit_then_warning("6"));
  EXPECT_TRUE(e2e::InOrder(run_->Log(), {"close prompt: answered exit", "close prompt: answered exit",
                                    "删除下载任务：softid:1004", "exit: 1 running download(s) deleted", "exit: by choice",
                                    "exit: download list saved", "exit: browser manager asked to quit",
                                    "main window: destroyed", "engine: shut down"}))
      << run_->Log();
  std::string list = e2e::ReadAll(ListFile());
  EXPECT_NE(list.find("PixelPainter_setup.exe"), std::string::npos) << list;
  EXPECT_EQ(list.find("CloudNotes"), std::string::npos) << list;

  // The next start: nothing downloading, the deleted program's card is to
  // install again, and the download manager's 已下载 tab lists the finished
  // download.
  answers_.clear();
  StartAndSeeHome();
  EXPECT_TRUE(WaitUntil([&] { return ButtonPixels(card, kButtonBlue) > 120; }, kPatience));
  EXPECT_LT(ButtonPixels(card, kBusyBorder), 60);
  EXPECT_TRUE(DownloadButtonShown());
  EXPECT_LT(BadgePixels(), 5);
  screen_.Click(kDownloadButton.x, kDownloadButton.y);
  std::optional<e2e::Placement> manager = e2e::WaitForXWindow("Download");
  ASSERT_TRUE(manager) << "no download manager";
  e2e::ClickAtScreen(manager->x + kDownloadedTab.x, manager->y + kDownloadedTab.y);
  // A row's dark title where the first row is.
  EXPECT_TRUE(WaitUntil([&] {
    return e2e::CountColourOnScreen(manager->x + kFirstRowTitle.x, manager->y + kFirstRowTitle.y, 210, 24, kDarkText,
                                  70) > 100;
  }, kPatience)) << "the 已下载 tab lists no download";
  MainWindowOnScreen::Screenshot(Shot("next-start-downloaded"));
  // The 正在下载 tab says it has none.
  e2e::ClickAtScreen(manager->x + kInProgressTab.x, manager->y + kInProgressTab.y);
  EXPECT_TRUE(WaitUntil([&] {
    return e2e::CountColourOnScreen(manager->x + kEmptyNote.x, manager->y + kEmptyNote.y, 180, 30, kNoteGrey, 10) > 40;
  }, kPatience)) << "the 正在下载 tab is not empty";
  MainWindowOnScreen::Screenshot(Shot("next-start-in-progress"));
  PostMessageW(FindWindowW(u"Orlenmark", u"岚柏软件管家"), 0x0010 /* WM_CLOSE */, 0, 0);
  ASSERT_EQ(run_->Wait(), 0) << run_->Log();
  list = e2e::ReadAll(ListFile());
  EXPECT_NE(list.find("PixelPainter_setup.exe"), std::string::npos) << list;
  EXPECT_EQ(list.find("CloudNotes"), std::string::npos) << list;
}

}  // namespace
