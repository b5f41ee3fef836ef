// A user's roads through the running program on a fresh prefix, the
// local catalogue server and the demo installers, driven with xdotool and
// checked on the screen, on disk and in the registry store: the first start
// shows the catalogue's home page with a hot word; one click on a program
// card installs the program, which then is in the uninstall pane; its
// uninstall and the clean of its leftovers remove nothing else; an ignored
// update leaves the upgrade badge, also at the next start; typing in the
// search box shows the matches, and a match opens its page, and the
// drop-down installs a match; closed to the tray, a second start brings the
// window back.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/e2e/desktop_tray.h"
#include "tests/e2e/user_road.h"

namespace {

using namespace road;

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
    if (record.find("reportTarnSoftError") != std::string::npos) {
      EXPECT_EQ(record.find("Pixel Painter"), std::string::npos) << record;
    }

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
    if (file.find("/PixelPainter/") == std::string::npos) {
      EXPECT_TRUE(std::filesystem::exists(world_.file("prefix") + file)) << file;
    }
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

// The drop-down's own install button (shown while the pointer is on the
// row) opens the program's page, which installs it.
TEST_F(UserRoad, TheSearchDropDownsInstallButtonInstallsTheMatch) {
  StartAndSeeHome();
  screen_.Click(kSearchBox.x, kSearchBox.y);
  MainWindowOnScreen::Type("pdf");
  ASSERT_TRUE(WaitUntil([&] {
    return screen_.CountColour(kFirstSearchRowIcon.x, kFirstSearchRowIcon.y, 25, 25, kPdfRed, 30) > 100;
  }, kPatience)) << "no drop-down with 快读PDF";
  auto install_button_pixels = [&] {
    return screen_.CountColour(kFirstSearchRowInstall.x - 28, kFirstSearchRowInstall.y - 10, 56, 20, kButtonBlue, 30);
  };
  EXPECT_LT(install_button_pixels(), 20) << "the install button shows before the pointer is on the row";
  screen_.MovePointer(kFirstSearchRow.x, kFirstSearchRow.y);
  ASSERT_TRUE(WaitUntil([&] { return install_button_pixels() > 60; }, kPatience)) << "no install button on the row";
  MainWindowOnScreen::Screenshot(::testing::TempDir() + "/road-search-install.png");
  screen_.Click(kFirstSearchRowInstall.x, kFirstSearchRowInstall.y);
  ASSERT_TRUE(run_->WaitForLog("安装程序成功：softid:1006")) << run_->Log() << run_->Errors();
  EXPECT_TRUE(KeyExists(u"QuickPDF"));
  EXPECT_TRUE(std::filesystem::exists(world_.file("prefix") + "/Program Files/Quick PDF Reader/quickpdf.exe"));
  bool page_asked_to_install = false;
  for (const std::string& record : server_.RecordLines())
    if (record.find("/quellora/1006.html") != std::string::npos && record.find("install") != std::string::npos)
      page_asked_to_install = true;
  EXPECT_TRUE(page_asked_to_install) << "the program's page was not opened to install";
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
  // Its home-page card offers the update (港湾影音, the second row's first).
  const Point harbor = CardButton(1, 0);
  EXPECT_TRUE(WaitUntil([&] { return ButtonPixels(harbor, kButtonGreen) > 120; }, kPatience))
      << "the card does not offer the update";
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
  // The list is written soon after the change, before any exit.
  std::string ignored;
  EXPECT_TRUE(WaitUntil([&] {
    ignored = e2e::ReadAll(world_.program() + "/data/ravuzuz/userignorelist.dat");
    return ignored.find("\"1005\"") != std::string::npos;
  }, kPatience)) << ignored;

  // The next start keeps the choice: no badge.
  PostMessageW(FindWindowW(u"Orlenmark", u"岚柏软件管家"), 0x0010 /* WM_CLOSE */, 0, 0);
  ASSERT_EQ(run_->Wait(), 0);
  StartAndSeeHome();
  ASSERT_TRUE(run_->WaitForLog("main window: update badge 0")) << run_->Log();
  EXPECT_EQ(run_->Log().find("main window: update badge 1"), std::string::npos);
  EXPECT_LT(BadgePixels(), 5);
  // The card says the program is installed; an ignored update is not offered.
  EXPECT_TRUE(WaitUntil([&] { return ButtonPixels(harbor, kButtonGrey) > 120; }, kPatience))
      << "the card does not show the program installed";
  EXPECT_LT(ButtonPixels(harbor, kButtonGreen), 20) << "the card still offers the ignored update";
  MainWindowOnScreen::Screenshot(::testing::TempDir() + "/road-ignored-card.png");
}

// A second start with a download link: the running window's add-download
// dialog, the download engine's transfer, its completion notice.
TEST_F(UserRoad, ASecondStartWithALinkDownloadsThroughTheEngineDialog) {
  AddEngine();
  StartAndSeeHome();
  std::string link = server_.base_url() + "/quellora/softicon48/1001.png";
  e2e::ProgramRun second(world_, {link}, std::nullopt, Environment());
  EXPECT_EQ(second.Wait(), 0) << second.Errors();
  // The dialog of the running window holds the link; 立即下载 hands it to
  // the engine.
  std::string dialog = WaitForAddDownloadDialog();
  ASSERT_FALSE(dialog.empty()) << "no add-download dialog";
  MainWindowOnScreen::Screenshot(::testing::TempDir() + "/road-link-dialog.png");
  ClickInWindow(dialog, kDownloadNow);
  std::string file = DownloadFolder() + "/1001.png";
  // The engine's completion notice reached the window through a start of
  // the program, which shows the file in the file manager.
  EXPECT_TRUE(WaitUntilShownInFileManager("1001.png")) << e2e::ReadAll(world_.stand_ins() + "/explorer.exe.log");
  // The engine's whole file (it makes the file before its bytes arrive).
  ASSERT_TRUE(std::filesystem::exists(file)) << "the engine wrote no file";
  EXPECT_EQ(std::filesystem::file_size(file), std::filesystem::file_size(OM_SOURCE_DIR "/demo/quellora/softicon48/1001.png"));
  std::ofstream(::testing::TempDir() + "/explorer.txt") << e2e::ReadAll(world_.stand_ins() + "/explorer.exe.log");
  EndEngine();
}

// Closed to the desktop's tray, brought back by a second start, ended from
// the tray menu; the next start has the finished download in its list again.
TEST_F(UserRoad, ClosedToTheTrayAndEndedFromItsMenuTheNextStartHasTheDownloadListAgain) {
  e2e::DesktopTray tray;
  ASSERT_TRUE(tray.running());
  answers_ = "optTray+chkPrompt|16";
  StartAndSeeHome();
  InstallFromCard(*run_, CardButton(0, 2), "1003");
  screen_.Click(kCloseButton.x, kCloseButton.y);
  ASSERT_TRUE(run_->WaitForLog("main window: hidden to the tray")) << run_->Log();
  EXPECT_TRUE(WaitUntil([&] { return !screen_.Find(); }, kPatience)) << "the window is still on the screen";
  MainWindowOnScreen::Screenshot(::testing::TempDir() + "/road-in-tray.png");
  e2e::ProgramRun second(world_, {}, std::nullopt, Environment());
  EXPECT_EQ(second.Wait(), 0) << second.Errors();
  EXPECT_TRUE(run_->WaitForLog("main window: UM_OPEN_PAGE 0 0")) << run_->Log();
  EXPECT_TRUE(WaitUntil([&] { return ButtonPixels(CardButton(0, 2), kButtonGrey) > 120; }, kPatience))
      << "the window did not come back with its page";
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
