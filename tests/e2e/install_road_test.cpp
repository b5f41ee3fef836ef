// A user's roads through the running program on a fresh prefix, the
// local catalogue server and the demo installers, driven with xdotool and
// checked on the screen, on disk and in the registry store: the first start
// shows the catalogue's home page with a hot word; one click on a program
// card installs the program, which then is in the uninstall pane; its
// uninstall and the clean of its leftovers remove nothing else; an ignored
// update leaves the upgrade badge, also at the next start; typing in the
// search box shows the matches, and a match opens its page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "platform/os/settings.h"
#include "platform/os/window_calls.h"
#include "tests/e2e/program_run.h"
#include "tests/e2e/screen.h"
#include "tests/support/catalogue_server.h"
#include "tests/support/wait_until.h"

namespace {

using e2e::MainWindowOnScreen;
using e2e::Rgb;
using testsupport::WaitUntil;

constexpr std::chrono::seconds kPatience{e2e::kPatienceSeconds};

// The demo site's colours of an install button's border by its state.
constexpr Rgb kButtonBlue{0x2e, 0x8d, 0xee};     // to install, or busy
constexpr Rgb kButtonGrey{0xd5, 0xdb, 0xe3};     // installed

// Where things are in the main window's content area (1100 x 720): the
// install button of a home-page card (row 0 or 1, column 0 to 3; the button
// is 187 x 30 around this point), the left bar's tabs.
struct Point {
  int x, y;
};
Point CardButton(int row, int column) { return {281 + column * 229, 397 + row * 158}; }
constexpr Point kUninstallTab{85, 315};
constexpr Point kUpgradeTab{85, 269};
constexpr Point kUpgradeBadge{123, 261};          // the red count on the upgrade tab
constexpr Point kIgnoreOnceOfFirstUpdate{916, 353};  // 忽略本次 of the upgrade page's first row
constexpr Rgb kBadgeRed{0xff, 0x4d, 0x4f};
constexpr Point kDownloadNow{428, 318};
constexpr Point kCloseButton{1072, 26};  // 立即下载 in the add-download dialog
constexpr Point kRescan{585, 26};  // the uninstall pane's 重新扫描 in the title bar
constexpr Point kSearchHint{215, 14};  // top left of the search box's hot word
constexpr Point kFirstUninstallButton{1034, 203};  // 一键卸载 of the pane's first row
constexpr Rgb kDarkText{40, 40, 40};
constexpr Point kSearchBox{235, 26};           // inside the title bar's search box
constexpr Point kFirstSearchRow{300, 112};     // the drop-down's first match, below the box
constexpr Point kFirstSearchRowIcon{245, 100};  // top left of its 25 x 25 icon area
constexpr Rgb kPdfRed{229, 71, 52};             // 快读PDF's icon

class UserRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running());
    world_.AddTools();
    os::OverrideSetting("prefix", world_.file("prefix"));
  }
  void TearDown() override {
    if (HasFailure()) {
      MainWindowOnScreen::Screenshot(::testing::TempDir() + "/road-failed.png");
      std::system(("cp " + world_.program() + "/*.dmp " + ::testing::TempDir() + "/ 2>/dev/null").c_str());
    }
    os::OverrideSetting("prefix", std::nullopt);
  }

  std::vector<std::string> Environment() const {
    return {"ORLENMARK_ENGINE_TRUSTED_CERTIFICATE=" + server_.data_dir() + "/server.pem",
            "ORLENMARK_ENGINE_TRUSTED_HOSTS=127.0.0.1", "ORLENMARK_CATALOGUE_ORIGINS=" + server_.base_url(),
            "ORLENMARK_DIALOG_ANSWERS=" + (answers_.empty() ? std::string("IDOK") : answers_),
            "ORLENMARK_DIALOG_RECORD=" + world_.file("dialogs"),
            "ORLENMARK_ARIA2_RPC_PORT=" + std::to_string(engine_port_)};
  }

  // Starts the program and waits until its window shows the home page's
  // cards (the first card's button drawn).
  void StartAndSeeHome() {
    std::unique_ptr<e2e::ProgramRun>& run = run_;
    run = std::make_unique<e2e::ProgramRun>(world_, std::vector<std::string>{}, std::nullopt, Environment());
    ASSERT_TRUE(run->WaitUntilRunning()) << run->Errors();
    ASSERT_TRUE(WaitUntil([&] { return screen_.Find(); }, kPatience)) << "no main window on the display";
    // A button's border and label, not a blue surface.
    ASSERT_TRUE(WaitUntil([&] {
      int blue = ButtonPixels(CardButton(0, 0), kButtonBlue);
      return blue > 120 && blue < 1500;
    }, kPatience))
        << "the home page's cards did not appear";
  }

  int ButtonPixels(Point button, Rgb colour) {
    return screen_.CountColour(button.x - 93, button.y - 15, 187, 31, colour);
  }

  // The rescan button's white label over the title bar's blue.
  bool RescanButtonShown() { return screen_.CountColour(kRescan.x - 25, kRescan.y - 7, 50, 14, {255, 255, 255}, 40) > 20; }
  int UninstallButtonPixels() {
    return screen_.CountColour(kFirstUninstallButton.x - 45, kFirstUninstallButton.y - 13, 90, 26, kButtonBlue, 40);
  }

  // Every file of the prefix (paths relative to it).
  std::set<std::string> PrefixFiles() const {
    std::set<std::string> files;
    std::string root = world_.file("prefix");
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error))
      if (!it->is_directory()) files.insert(it->path().string().substr(root.size()));
    return files;
  }

  // One click on the card's button, until the page shows it installed.
  void InstallFromCard(e2e::ProgramRun& run, Point button, const std::string& softid) {
    screen_.Click(button.x, button.y);
    ASSERT_TRUE(run.WaitForLog("安装程序成功：softid:" + softid)) << run.Log() << run.Errors();
    ASSERT_TRUE(WaitUntil([&] { return ButtonPixels(button, kButtonGrey) > 120 && ButtonPixels(button, kButtonBlue) < 20; },
                          kPatience))
        << "the card's button does not show the program installed";
  }

  // The uninstall tab, its list scanned afresh.
  void OpenUninstallPaneRescanned() {
    screen_.Click(kUninstallTab.x, kUninstallTab.y);
    ASSERT_TRUE(WaitUntil([&] { return RescanButtonShown(); }, kPatience)) << "the uninstall pane did not open";
    screen_.Click(kRescan.x, kRescan.y);
  }

  int BadgePixels() { return screen_.CountColour(kUpgradeBadge.x - 10, kUpgradeBadge.y - 10, 20, 20, kBadgeRed, 20); }

  // The download engine this run's program started (found by its port).
  void EndEngine() const {
    std::string pids = e2e::CommandOutput("pgrep -f -- 'rpc-listen-port=" + std::to_string(engine_port_) + "'");
    std::istringstream lines(pids);
    for (std::string pid; std::getline(lines, pid);)
      if (!pid.empty()) ::kill(std::stoi(pid), SIGKILL);
  }

  static std::string UserName() {
    return e2e::CommandOutput("id -un | tr -d '\\n'");  // as the installers name it
  }

  static bool KeyExists(const std::u16string& key) {
    HKEY handle = nullptr;
    std::u16string path = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
  }

  e2e::World world_;
  testsupport::CatalogueServer server_{{"--ini", world_.program() + "/Orlenmark.ini"}};
  MainWindowOnScreen screen_;
  int engine_port_ = e2e::FreeLoopbackPort();
  std::string answers_;  // the scripted dialogs' answers of the next start
  std::unique_ptr<e2e::ProgramRun> run_;  // ends before the world and the server
};

TEST_F(UserRoad, FirstStartShowsTheHomePageAndAHotWordWithoutAnError) {
  StartAndSeeHome();
  std::unique_ptr<e2e::ProgramRun>& run = run_;
  // Every card of the home page's first two rows is there to install.
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 4; ++column) EXPECT_GT(ButtonPixels(CardButton(row, column), kButtonBlue), 120);
  // The search box shows a hot word (dark bold text over its white).
  EXPECT_TRUE(WaitUntil([&] { return screen_.CountColour(kSearchHint.x, kSearchHint.y, 240, 24, kDarkText, 70) > 30; },
                        kPatience))
      << "no hot word in the search box";
  MainWindowOnScreen::Screenshot(::testing::TempDir() + "/road-first-start.png");
  EXPECT_EQ(run->Log().find(" ERROR "), std::string::npos) << run->Log();
  EXPECT_EQ(e2e::ReadAll(world_.file("dialogs")), "");
  EXPECT_FALSE(KeyExists(u"PixelPainter"));  // a fresh prefix
}

TEST_F(UserRoad, OneClickOnAHomePageCardInstallsTheProgram) {
  StartAndSeeHome();
  std::unique_ptr<e2e::ProgramRun>& run = run_;
  MainWindowOnScreen::Screenshot(::testing::TempDir() + "/road-home.png");
  InstallFromCard(*run, CardButton(0, 2), "1003");  // 像素画板 (Pixel Painter), the third card
  MainWindowOnScreen::Screenshot(::testing::TempDir() + "/road-installed.png");
  EXPECT_TRUE(std::filesystem::exists(world_.file("prefix") + "/Program Files/Pixel Painter/pixelpaint.exe"));
  EXPECT_TRUE(KeyExists(u"PixelPainter"));
  // The catalogue match found its main file: no report of a program
  // without one names it.
  for (const std::string& record : server_.RecordLines())
    if (record.find("reportTarnSoftError") != std::string::npos)
      EXPECT_EQ(record.find("Pixel Painter"), std::string::npos) << record;

  // The uninstall pane listed the programs at the start; its rescan button
  // lists the new one, with its uninstall button.
  OpenUninstallPaneRescanned();
  EXPECT_TRUE(WaitUntil([&] { return UninstallButtonPixels() > 50; }, kPatience)) << "no row in the uninstall pane";
  MainWindowOnScreen::Screenshot(::testing::TempDir() + "/road-uninstall-pane.png");
}

TEST_F(UserRoad, UninstallingTheProgramThenCleaningItsLeftoversRemovesNothingElse) {
  StartAndSeeHome();
  std::unique_ptr<e2e::ProgramRun>& run = run_;
  // Another program's settings, which no clean may touch.
  std::string keep = world_.file("prefix") + "/Users/keep.ini";
  std::filesystem::create_directories(world_.file("prefix") + "/Users");
  std::ofstream(keep) << "[keep]\n";
  std::set<std::string> before = PrefixFiles();
  InstallFromCard(*run, CardButton(0, 2), "1003");  // 像素画板 (Pixel Painter)
  std::string folder = world_.file("prefix") + "/Program Files/Pixel Painter";
  ASSERT_TRUE(std::filesystem::exists(folder + "/pixelpaint.exe"));

  OpenUninstallPaneRescanned();
  ASSERT_TRUE(WaitUntil([&] { return UninstallButtonPixels() > 50; }, kPatience)) << "no row in the uninstall pane";
  screen_.Click(kFirstUninstallButton.x, kFirstUninstallButton.y);
  EXPECT_TRUE(WaitUntil([&] { return !KeyExists(u"PixelPainter"); }, kPatience)) << "the uninstall key is still there";
  EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(folder + "/pixelpaint.exe"); }, kPatience));
  MainWindowOnScreen::Screenshot(::testing::TempDir() + "/road-uninstalled.png");
  std::set<std::string> after_uninstall = PrefixFiles();
  // Its leftovers are the pane's row after a rescan; its button cleans them.
  screen_.Click(kRescan.x, kRescan.y);
  ASSERT_TRUE(WaitUntil([&] { return UninstallButtonPixels() > 50; }, kPatience)) << "no leftovers row";
  MainWindowOnScreen::Screenshot(::testing::TempDir() + "/road-leftovers.png");
  screen_.Click(kFirstUninstallButton.x, kFirstUninstallButton.y);
  // The user's data of the program go, and nothing else of the prefix.
  std::string appdata = world_.file("prefix") + "/Users/" + UserName() + "/AppData";
  EXPECT_TRUE(WaitUntil([&] {
    return !std::filesystem::exists(appdata + "/Roaming/PixelPainter/settings.ini") &&
           !std::filesystem::exists(appdata + "/Local/PixelPainter/cache/recent.dat");
  }, kPatience)) << "the leftovers are still there";
  EXPECT_TRUE(WaitUntil([&] { return UninstallButtonPixels() < 10; }, kPatience)) << "the leftovers row is still shown";
  MainWindowOnScreen::Screenshot(::testing::TempDir() + "/road-cleaned.png");
  for (const std::string& file : after_uninstall)
    if (file.find("/PixelPainter/") == std::string::npos)
      EXPECT_TRUE(std::filesystem::exists(world_.file("prefix") + file)) << file;
  for (const std::string& file : before) EXPECT_TRUE(std::filesystem::exists(world_.file("prefix") + file)) << file;
}

// Typing into the title bar's search box opens the drop-down with the
// catalogue's matches; a match opens the program's page.
TEST_F(UserRoad, TypingInTheSearchBoxShowsTheMatchesAndAMatchOpensItsPage) {
  StartAndSeeHome();
  screen_.Click(kSearchBox.x, kSearchBox.y);
  MainWindowOnScreen::Type("pdf");
  auto pdf_icon_pixels = [&] {
    return screen_.CountColour(kFirstSearchRowIcon.x, kFirstSearchRowIcon.y, 25, 25, kPdfRed, 30);
  };
  ASSERT_TRUE(WaitUntil([&] { return pdf_icon_pixels() > 100; }, kPatience)) << "no drop-down with 快读PDF";
  MainWindowOnScreen::Screenshot(::testing::TempDir() + "/road-search.png");
  screen_.Click(kFirstSearchRow.x, kFirstSearchRow.y);
  auto page_visited = [&] {
    for (const std::string& record : server_.RecordLines())
      if (record.find("\"/quellora/1006.html\"") != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(WaitUntil(page_visited, kPatience)) << "the match did not open its page";
}

// An out-of-date program: Harbor Player 11.8.1 registered, 12.0.0 in the
// catalogue.
TEST_F(UserRoad, IgnoringAnUpdateDropsTheBadgeAndARestartKeepsIt) {
  HKEY entry = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\HarborPlayer", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &entry, nullptr),
            ERROR_SUCCESS);
  for (auto [value, text] : {std::pair<const char16_t*, std::u16string>{u"DisplayName", u"Harbor Player"},
                             {u"DisplayVersion", u"11.8.1"},
                             {u"UninstallString", u"C:\\Apps\\HarborPlayer\\uninst.exe"}})
    RegSetValueExW(entry, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(entry);
  StartAndSeeHome();
  ASSERT_TRUE(run_->WaitForLog("main window: update badge 1")) << run_->Log();
  EXPECT_TRUE(WaitUntil([&] { return BadgePixels() > 60; }, kPatience)) << "no badge on the upgrade tab";
  screen_.Click(kUpgradeTab.x, kUpgradeTab.y);
  // The page's row of the update, its buttons drawn.
  ASSERT_TRUE(WaitUntil([&] {
    return screen_.CountColour(kIgnoreOnceOfFirstUpdate.x - 30, kIgnoreOnceOfFirstUpdate.y - 12, 60, 24, kDarkText, 90) > 20;
  }, kPatience)) << "the upgrade page shows no update";
  MainWindowOnScreen::Screenshot(::testing::TempDir() + "/road-upgrade.png");
  screen_.Click(kIgnoreOnceOfFirstUpdate.x, kIgnoreOnceOfFirstUpdate.y);
  EXPECT_TRUE(run_->WaitForLog("main window: update badge 0")) << run_->Log();
  EXPECT_TRUE(WaitUntil([&] { return BadgePixels() < 5; }, kPatience)) << "the badge is still shown";
  MainWindowOnScreen::Screenshot(::testing::TempDir() + "/road-ignored.png");
  std::string ignored = e2e::ReadAll(world_.program() + "/data/ravuzuz/userignorelist.dat");
  EXPECT_NE(ignored.find("\"1005\""), std::string::npos) << ignored;

  // The next start keeps the choice: no badge.
  PostMessageW(FindWindowW(u"Orlenmark", u"岚柏软件管家"), 0x0010 /* WM_CLOSE */, 0, 0);
  ASSERT_EQ(run_->Wait(), 0);
  StartAndSeeHome();
  ASSERT_TRUE(run_->WaitForLog("main window: update badge 0")) << run_->Log();
  EXPECT_EQ(run_->Log().find("main window: update badge 1"), std::string::npos);
  EXPECT_LT(BadgePixels(), 5);
}

// A second start with a download link: the running window's add-download
// dialog, the download engine's transfer, its completion notice.
TEST_F(UserRoad, ASecondStartWithALinkDownloadsThroughTheEngineDialog) {
  std::filesystem::create_symlink(OM_PROGRAM_DIR "/lbrDownLoad.exe", world_.program() + "/lbrDownLoad.exe");
  StartAndSeeHome();
  std::string link = server_.base_url() + "/quellora/softicon48/1001.png";
  e2e::ProgramRun second(world_, {link}, std::nullopt, Environment());
  EXPECT_EQ(second.Wait(), 0) << second.Errors();
  // The dialog of the running window holds the link; 立即下载 hands it to
  // the engine.
  std::string dialog;
  ASSERT_TRUE(WaitUntil([&] {
    dialog = e2e::CommandOutput("xdotool search --onlyvisible --name '^DownloadTask$' 2>/dev/null | head -1");
    return !dialog.empty();
  }, kPatience)) << "no add-download dialog";
  dialog.erase(dialog.find_last_not_of("\n") + 1);
  MainWindowOnScreen::Screenshot(::testing::TempDir() + "/road-link-dialog.png");
  std::system(("xdotool mousemove --window " + dialog + " " + std::to_string(kDownloadNow.x) + " " +
               std::to_string(kDownloadNow.y) + " click 1").c_str());
  std::string file = world_.file("prefix") + "/Users/" + UserName() + "/AppData/Local/ravuzuz/download/1001.png";
  // The engine's completion notice reached the window through a start of
  // the program, which shows the file in the file manager.
  EXPECT_TRUE(WaitUntil([&] {
    return e2e::ReadAll(world_.stand_ins() + "/explorer.exe.log").find("1001.png") != std::string::npos;
  }, kPatience)) << e2e::ReadAll(world_.stand_ins() + "/explorer.exe.log");
  // The engine's whole file (it makes the file before its bytes arrive).
  ASSERT_TRUE(std::filesystem::exists(file)) << "the engine wrote no file";
  EXPECT_EQ(std::filesystem::file_size(file), std::filesystem::file_size(OM_SOURCE_DIR "/demo/quellora/softicon48/1001.png"));
  std::ofstream(::testing::TempDir() + "/explorer.txt") << e2e::ReadAll(world_.stand_ins() + "/explorer.exe.log");
  EndEngine();
}

// Closed to the tray (this display has none: minimised), handed a second
// start, ended from the tray menu; the next start has the finished download
// in its list again. (Without a window manager the minimised state is not to
// be seen from outside; the log says what the window did.)
TEST_F(UserRoad, ClosedToTheTrayAndEndedFromItsMenuTheNextStartHasTheDownloadListAgain) {
  answers_ = "optTray+chkPrompt|16";
  StartAndSeeHome();
  InstallFromCard(*run_, CardButton(0, 2), "1003");
  screen_.Click(kCloseButton.x, kCloseButton.y);
  ASSERT_TRUE(run_->WaitForLog("main window: no tray; minimised instead")) << run_->Log();
  e2e::ProgramRun second(world_, {}, std::nullopt, Environment());
  EXPECT_EQ(second.Wait(), 0) << second.Errors();
  EXPECT_TRUE(run_->WaitForLog("main window: UM_OPEN_PAGE 0 0")) << run_->Log();
  MainWindowOnScreen::Screenshot(::testing::TempDir() + "/road-restored.png");
  // The tray menu's 退出 (answered 16).
  PostMessageW(FindWindowW(u"Orlenmark", u"岚柏软件管家"), 2026 /* tray notice */, 108, 0x0204 /* right press */);
  ASSERT_EQ(run_->Wait(), 0) << run_->Log();
  std::string list_file = world_.program() + "/data/ravuzuz/downloadlist.dat";
  EXPECT_NE(e2e::ReadAll(list_file).find("PixelPainter_setup.exe"), std::string::npos) << e2e::ReadAll(list_file);

  answers_.clear();
  StartAndSeeHome();
  // The restored entry is the program's finished download: the card shows
  // it installed at once, and the list is kept at the next exit.
  EXPECT_TRUE(WaitUntil([&] { return ButtonPixels(CardButton(0, 2), kButtonGrey) > 120; }, kPatience));
  PostMessageW(FindWindowW(u"Orlenmark", u"岚柏软件管家"), 0x0010 /* WM_CLOSE */, 0, 0);
  run_->Wait();
  EXPECT_NE(e2e::ReadAll(list_file).find("PixelPainter_setup.exe"), std::string::npos) << e2e::ReadAll(list_file);
}

}  // namespace
