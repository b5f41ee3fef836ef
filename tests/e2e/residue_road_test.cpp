// A user's road with a leftovers row that is out of date: the program is
// installed again after its leftovers were listed, and the row's 清除残留 is
// clicked without a rescan. Nothing of the program is deleted, the row
// leaves the pane, and the tab's badge and the pane's filter say the same.
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/user_road.h"

namespace {

using namespace road;

constexpr Point kHomeTab{85, 85};
constexpr Point kUninstallBadge{123, 307};  // the red count on the uninstall tab
// The pane's filters with their counts (全部, 问题软件, 卸载残留, …).
constexpr Point kFilterStrip{160, 62};
constexpr int kFilterStripWidth = 500;
constexpr int kFilterStripHeight = 42;

class ResidueRoad : public UserRoad {
 protected:
  std::string FilterStrip() {
    return screen_.Pixels(kFilterStrip.x, kFilterStrip.y, kFilterStripWidth, kFilterStripHeight);
  }
  int UninstallBadgePixels() {
    return screen_.CountColour(kUninstallBadge.x - 10, kUninstallBadge.y - 10, 20, 20, kBadgeRed, 20);
  }
  static bool ToastShown() {
    return !e2e::CommandOutput("xdotool search --onlyvisible --classname '^Toast$' 2>/dev/null").empty();
  }
};

TEST_F(ResidueRoad, AStaleLeftoversRowOfAProgramInstalledAgainCleansNothing) {
  StartAndSeeHome();
  std::unique_ptr<e2e::ProgramRun>& run = run_;
  const std::string settings = world_.file("prefix") + "/Users/" + UserName() + "/AppData/Roaming/PixelPainter";
  // The pane as it is with no leftovers: its filters' look, no badge.
  screen_.Click(kUninstallTab.x, kUninstallTab.y);
  ASSERT_TRUE(WaitUntil([&] { return RescanButtonShown(); }, kPatience)) << "the uninstall pane did not open";
  const std::string no_leftovers = FilterStrip();
  EXPECT_LT(UninstallBadgePixels(), 5);

  // What an earlier install of Pixel Painter left (as its installer writes
  // them), listed by a rescan.
  const std::string local = world_.file("prefix") + "/Users/" + UserName() + "/AppData/Local/PixelPainter";
  std::filesystem::create_directories(settings);
  std::filesystem::create_directories(local + "/cache");
  std::ofstream(settings + "/settings.ini") << "[general]\nversion=2.3.0\n";
  std::ofstream(local + "/cache/recent.dat") << "recent files\n";
  screen_.Click(kRescan.x, kRescan.y);
  ASSERT_TRUE(WaitUntil([&] { return UninstallButtonPixels() > 50; }, kPatience)) << "no leftovers row";
  ASSERT_TRUE(WaitUntil([&] { return UninstallBadgePixels() > 20 && FilterStrip() != no_leftovers; }, kPatience))
      << "the leftovers row is not counted";

  // Installed again from its card, and used: the leftovers row is still shown.
  screen_.Click(kHomeTab.x, kHomeTab.y);
  ASSERT_TRUE(WaitUntil([&] { return ButtonPixels(CardButton(0, 2), kButtonBlue) > 120; }, kPatience))
      << "the home page is not shown again";
  InstallFromCard(*run, CardButton(0, 2), "1003");
  std::ofstream(settings + "/work.txt") << "written after the new install";
  screen_.Click(kUninstallTab.x, kUninstallTab.y);
  ASSERT_TRUE(WaitUntil([&] { return RescanButtonShown() && UninstallButtonPixels() > 50; }, kPatience))
      << "the stale row is not shown";

  screen_.Click(kFirstUninstallButton.x, kFirstUninstallButton.y);
  EXPECT_TRUE(WaitUntil([] { return ToastShown(); }, kPatience)) << "no notice that nothing was cleaned";
  EXPECT_TRUE(run->WaitForLog("the program is installed again")) << run->Log();
  EXPECT_TRUE(WaitUntil([&] { return UninstallButtonPixels() < 10; }, kPatience)) << "the stale row is still shown";
  // Badge and filter agree: both as with no leftovers.
  EXPECT_TRUE(WaitUntil([&] { return UninstallBadgePixels() < 5 && FilterStrip() == no_leftovers; }, kPatience))
      << "badge " << UninstallBadgePixels();
  EXPECT_TRUE(std::filesystem::exists(settings + "/settings.ini"));
  EXPECT_TRUE(std::filesystem::exists(settings + "/work.txt"));
  EXPECT_TRUE(std::filesystem::exists(world_.file("prefix") + "/Program Files/Pixel Painter/pixelpaint.exe"));
}

}  // namespace
