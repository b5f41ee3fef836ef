// The fixture of a user's roads through the running program: a world of its
// own (program folder with the tools installers call, prefix, runtime
// folder), the local catalogue server, the main window on the test display
// and where its controls are, the program's runs and the scripted dialogs'
// answers.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/registry.h"
#include "platform/os/settings.h"
#include "platform/os/window_calls.h"
#include "tests/e2e/program_run.h"
#include "tests/e2e/screen.h"
#include "tests/support/catalogue_server.h"
#include "tests/support/wait_until.h"

namespace road {

using e2e::MainWindowOnScreen;
using e2e::Rgb;
using testsupport::WaitUntil;

constexpr std::chrono::seconds kPatience{e2e::kPatienceSeconds};

// The demo site's colours of an install button's border by its state.
constexpr Rgb kButtonBlue{0x2e, 0x8d, 0xee};     // to install, or busy
constexpr Rgb kButtonGrey{0xd5, 0xdb, 0xe3};     // installed
constexpr Rgb kButtonGreen{0x19, 0xb3, 0x6b};    // an update to install

// Where things are in the main window's content area (1100 x 720): the
// install button of a home-page card (row 0 or 1, column 0 to 3; the button
// is 187 x 30 around this point), the left bar's tabs.
struct Point {
  int x, y;
};
inline Point CardButton(int row, int column) { return {281 + column * 229, 397 + row * 158}; }
constexpr Point kUninstallTab{85, 315};
constexpr Point kUpgradeTab{85, 269};
constexpr Point kUpgradeBadge{123, 261};          // the red count on the upgrade tab
constexpr Point kIgnoreOnceOfFirstUpdate{916, 353};  // 忽略本次 of the upgrade page's first row
constexpr Rgb kBadgeRed{0xff, 0x4d, 0x4f};
constexpr Point kDownloadNow{428, 318};  // 立即下载 in the add-download dialog
constexpr Point kCloseButton{1072, 26};
constexpr Point kRescan{585, 26};  // the uninstall pane's 重新扫描 in the title bar
constexpr Point kSearchHint{215, 14};  // top left of the search box's hot word
constexpr Point kFirstUninstallButton{1034, 203};  // 一键卸载 of the pane's first row
constexpr Rgb kDarkText{40, 40, 40};
constexpr Point kSearchBox{235, 26};           // inside the title bar's search box
constexpr Point kFirstSearchRow{300, 112};     // the drop-down's first match, below the box
constexpr Point kFirstSearchRowIcon{245, 100};  // top left of its 25 x 25 icon area
constexpr Point kFirstSearchRowInstall{462, 112};  // its 安装 button (56 x 20), shown while the pointer is on the row
constexpr Rgb kPdfRed{229, 71, 52};             // 快读PDF's icon

class UserRoad : public ::testing::Test {
 protected:
  UserRoad() = default;
  // `server_options`: further options of the catalogue server, for roads
  // that need it to behave otherwise (slow installers).
  explicit UserRoad(std::vector<std::string> server_options)
      : server_(ServerOptions(world_, std::move(server_options))) {}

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

  // The download engine, in the program folder where the program starts it.
  void AddEngine() const {
    std::filesystem::create_symlink(OM_PROGRAM_DIR "/lbrDownLoad.exe", world_.program() + "/lbrDownLoad.exe");
  }

  // The add-download dialog on the display (its X window id); empty while
  // none is shown.
  static std::string ShownAddDownloadDialog() {
    std::string dialog = e2e::CommandOutput("xdotool search --onlyvisible --name '^DownloadTask$' 2>/dev/null | head -1");
    dialog.erase(dialog.find_last_not_of("\n") + 1);
    return dialog;
  }
  // The add-download dialog that a second start had the running window
  // open, once it is shown; empty when none came.
  std::string WaitForAddDownloadDialog() {
    std::string dialog;
    WaitUntil([&] { return !(dialog = ShownAddDownloadDialog()).empty(); }, kPatience);
    return dialog;
  }

  // A left click at a point of the window `id` (relative to its top left).
  static void ClickInWindow(const std::string& id, Point at) {
    std::system(("xdotool mousemove --window " + id + " " + std::to_string(at.x) + " " + std::to_string(at.y) +
                 " click 1").c_str());
  }

  // Where the engine's downloads go: the user's download folder (host path).
  std::string DownloadFolder() const {
    return world_.file("prefix") + "/Users/" + UserName() + "/AppData/Local/ravuzuz/download";
  }

  // Waits until the file manager stand-in was asked to show `name`, which
  // is how the engine's completion notice reaching the window shows.
  bool WaitUntilShownInFileManager(const std::string& name) {
    std::string log = world_.stand_ins() + "/explorer.exe.log";
    return WaitUntil([&] { return e2e::ReadAll(log).find(name) != std::string::npos; }, kPatience);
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

  static std::vector<std::string> ServerOptions(const e2e::World& world, std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(), {"--ini", world.program() + "/Orlenmark.ini"});
    return extra;
  }

  e2e::World world_;
  testsupport::CatalogueServer server_{ServerOptions(world_)};
  MainWindowOnScreen screen_;
  int engine_port_ = e2e::FreeLoopbackPort();
  std::string answers_;  // the scripted dialogs' answers of the next start
  std::unique_ptr<e2e::ProgramRun> run_;  // ends before the world and the server
};

}  // namespace road
