// Closing the running program: the close prompt answered through the
// scripted dialogs, Alt+F4 taking the same decision, the tray's notices, the
// exit sequences in their order, the close usage event, and the stop signals
// with the window sockets they used to leave behind.
#include <signal.h>

#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/jsoncppRead.h"
#include "platform/os/paths.h"
#include "platform/os/profile.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"
#include "tests/e2e/clicks_pointer.h"
#include "tests/e2e/program_run.h"
#include "tests/support/catalogue_server.h"

namespace {

using e2e::ClickMainWindow;
using e2e::InOrder;
using testsupport::WaitUntil;

constexpr UINT kTrayNotify = 2026;
constexpr LPARAM kLeftPress = 0x0201;
constexpr LPARAM kRightPress = 0x0204;

using e2e::Count;

const std::vector<std::string> kExitInOrder = {
    "exit: download list saved", "exit: hot words stopped",          "exit: icon worker stopped",
    "exit: ignore list saved",   "exit: browser manager asked to quit", "main window: destroyed",
    "entry: UI loop ended",      "engine: shut down"};

class CloseRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.running()); }

  std::vector<std::string> Environment(const std::string& answers = {}) const {
    std::vector<std::string> env = {"ORLENMARK_ENGINE_TRUSTED_CERTIFICATE=" + server_.data_dir() + "/server.pem",
                                    "ORLENMARK_ENGINE_TRUSTED_HOSTS=127.0.0.1",
                                    "ORLENMARK_CATALOGUE_ORIGINS=" + server_.base_url(),
                                    "ORLENMARK_DIALOG_RECORD=" + world_.file("dialogs")};
    if (!answers.empty()) env.push_back("ORLENMARK_DIALOG_ANSWERS=" + answers);
    return env;
  }
  std::string Ini() const { return e2e::ReadAll(world_.program() + "/Orlenmark.ini"); }
  void AddToIni(const std::string& lines) const {
    ASSERT_TRUE(e2e::AddToSoftSection(world_.program() + "/Orlenmark.ini", lines));
  }
  bool SawUsageEvent(const std::string& type, const std::string& id) const {
    for (const std::string& line : server_.RecordLines(0, 0)) {
      Json::Value record;
      if (ReadJsoncpp(line, record) && record["service"].asString() == "reportlog" &&
          record["fields"]["etid"].asString() == type && record["fields"]["eid"].asString() == id)
        return true;
    }
    return false;
  }
  // The server's stalling route was asked for `path` (below the route).
  bool StallAsked(const std::string& path) const {
    for (const std::string& line : server_.RecordLines(0, 0)) {
      Json::Value record;
      if (ReadJsoncpp(line, record) && record["service"].asString() == "stall" &&
          record["path"].asString() == "/_test/stall" + path)
        return true;
    }
    return false;
  }
  std::string DataFile(const std::string& name) const { return world_.program() + "/data/ravuzuz/" + name; }
  HWND MainWindow() const { return FindWindowW(u"Orlenmark", u"岚柏软件管家"); }

  e2e::World world_;
  testsupport::CatalogueServer server_{{"--ini", world_.program() + "/Orlenmark.ini"}};
};

TEST_F(CloseRun, ThePromptsTrayChoiceIsKeptAndAltF4AndTheTrayMenuTakeTheSameRoads) {
  // The prompt: to the tray, not asked again; then the tray menu: 显示, then 退出.
  e2e::ProgramRun run(world_, {}, std::nullopt, Environment("optTray+chkPrompt|24|16"));
  ASSERT_TRUE(run.WaitUntilRunning()) << run.Errors();
  ASSERT_TRUE(e2e::WaitForXWindow("Orlenmark", 1000));
  ASSERT_TRUE(ClickMainWindow(e2e::kCloseButton));
  // This display has no tray: the window is minimised, never lost.
  ASSERT_TRUE(run.WaitForLog("main window: no tray; minimised instead")) << run.Log();
  EXPECT_NE(Ini().find("ShowExitMsg=No"), std::string::npos) << Ini();
  EXPECT_NE(Ini().find("CloseWnd=No"), std::string::npos) << Ini();

  // The tray's left press brings the window back.
  PostMessageW(MainWindow(), kTrayNotify, 108, kLeftPress);
  ASSERT_TRUE(run.WaitForLog("main window: restored")) << run.Log();

  // Alt+F4 now acts as the kept choice says, without the prompt.
  ASSERT_TRUE(e2e::PressAltF4OnMainWindow());
  ASSERT_TRUE(WaitUntil([&] { return Count(run.Log(), "main window: no tray; minimised instead") == 2; }))
      << run.Log();

  PostMessageW(MainWindow(), kTrayNotify, 108, kRightPress);
  ASSERT_TRUE(run.WaitForLog("main window: tray menu answered 24")) << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return Count(run.Log(), "main window: restored") == 2; })) << run.Log();
  PostMessageW(MainWindow(), kTrayNotify, 108, kRightPress);
  EXPECT_EQ(run.Wait(), 0) << run.Log();

  std::string log = run.Log();
  std::vector<std::string> order = {"main window: tray menu answered 16", "exit: by choice"};
  order.insert(order.end(), kExitInOrder.begin(), kExitInOrder.end());
  EXPECT_TRUE(InOrder(log, order)) << log;
  EXPECT_EQ(Count(log, "exit: browser manager asked to quit"), 1u);
  EXPECT_EQ(Count(log, "engine: shut down"), 1u);
  EXPECT_TRUE(std::filesystem::exists(DataFile("downloadlist.dat")));
  EXPECT_TRUE(std::filesystem::exists(DataFile("userignorelist.dat")));
  // An exit chosen in the tray menu is not the close button's: no close event.
  EXPECT_FALSE(SawUsageEvent("4", "34"));
  std::string dialogs = e2e::ReadAll(world_.file("dialogs"));
  EXPECT_TRUE(InOrder(dialogs, {"window\tDiskAllertWnd\t\t0\toptTray+chkPrompt\n",
                                "menu\t\t24 显示, 16 退出\t258\t24\n", "menu\t\t24 显示, 16 退出\t258\t16\n"}))
      << dialogs;
}

TEST_F(CloseRun, ThePromptsExitClosesThePromptAndExitsWithoutTheCloseEvent) {
  e2e::ProgramRun run(world_, {}, std::nullopt, Environment("optExit"));
  ASSERT_TRUE(run.WaitUntilRunning()) << run.Errors();
  ASSERT_TRUE(e2e::WaitForXWindow("Orlenmark", 1000));
  ASSERT_TRUE(ClickMainWindow(e2e::kCloseButton));
  EXPECT_EQ(run.Wait(), 0) << run.Log();
  std::vector<std::string> order = {"close prompt: answered exit", "exit: by choice"};
  order.insert(order.end(), kExitInOrder.begin(), kExitInOrder.end());
  EXPECT_TRUE(InOrder(run.Log(), order)) << run.Log();
  EXPECT_NE(Ini().find("CloseWnd=Yes"), std::string::npos) << Ini();
  EXPECT_EQ(Ini().find("ShowExitMsg"), std::string::npos) << Ini();
  EXPECT_FALSE(SawUsageEvent("4", "34"));
}

TEST_F(CloseRun, ThePromptsCancelLeavesTheWindowAndTheIniAsTheyWere) {
  e2e::ProgramRun run(world_, {}, std::nullopt, Environment("btnCancel"));
  ASSERT_TRUE(run.WaitUntilRunning()) << run.Errors();
  ASSERT_TRUE(e2e::WaitForXWindow("Orlenmark", 1000));
  // The hot-word fetch the window started writes the next placeholder's index
  // when its reply comes, which may be after the window is ready: the ini the
  // cancel must leave is the one after that write.
  ASSERT_TRUE(WaitUntil([&] { return Ini().find("sindex=") != std::string::npos; })) << Ini();
  const std::string ini_before = Ini();
  ASSERT_TRUE(ClickMainWindow(e2e::kCloseButton));
  ASSERT_TRUE(WaitUntil([&] { return !e2e::ReadAll(world_.file("dialogs")).empty(); }));
  EXPECT_EQ(e2e::ReadAll(world_.file("dialogs")), "window\tDiskAllertWnd\t\t0\tbtnCancel\n");
  EXPECT_EQ(Ini(), ini_before);
  EXPECT_TRUE(e2e::FindXWindow("Orlenmark", 1000).has_value());
  EXPECT_FALSE(run.Exited());
  PostMessageW(MainWindow(), 0x0010, 0, 0);
  EXPECT_EQ(run.Wait(), 0);
}

TEST_F(CloseRun, TheCloseButtonExitsAtOnceWhenTheIniSaysSoAndSendsTheCloseEvent) {
  AddToIni("ShowExitMsg=No\nCloseWnd=Yes\n");
  e2e::ProgramRun run(world_, {}, std::nullopt, Environment());
  ASSERT_TRUE(run.WaitUntilRunning()) << run.Errors();
  ASSERT_TRUE(e2e::WaitForXWindow("Orlenmark", 1000));
  ASSERT_TRUE(ClickMainWindow(e2e::kCloseButton));
  EXPECT_EQ(run.Wait(), 0) << run.Log();
  std::vector<std::string> order = {"exit: window closed"};
  order.insert(order.end(), kExitInOrder.begin(), kExitInOrder.end());
  EXPECT_TRUE(InOrder(run.Log(), order)) << run.Log();
  // No download ran: nothing was asked.
  EXPECT_EQ(e2e::ReadAll(world_.file("dialogs")), "");
  // The close event is waited for (up to 500 ms) before the exit goes on.
  EXPECT_TRUE(WaitUntil([&] { return SawUsageEvent("4", "34"); }));
}

TEST_F(CloseRun, StopSignalsExitInOrderAndNoWindowSocketIsLeftBehind) {
  // A socket a killed run left: its process is gone.
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  const std::string sockets = world_.runtime() + "/windows";
  std::filesystem::create_directories(sockets);
  std::filesystem::permissions(world_.runtime(), std::filesystem::perms::owner_all);
  std::filesystem::permissions(sockets, std::filesystem::perms::owner_all);
  const std::string stale = sockets + "/" + std::to_string(ended) + "-00000000deadbeef-1";
  std::ofstream(stale) << "";

  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    e2e::ProgramRun run(world_, {}, std::nullopt, Environment());
    ASSERT_TRUE(run.WaitUntilRunning()) << run.Errors();
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_FALSE(std::filesystem::is_empty(sockets));
    ::kill(run.pid(), signal_number);
    EXPECT_EQ(run.Wait(), 0) << run.Log();
    std::vector<std::string> order = {"main window: stop signal", "exit: by choice"};
    order.insert(order.end(), kExitInOrder.begin(), kExitInOrder.end());
    EXPECT_TRUE(InOrder(run.Log(), order)) << run.Log();
    EXPECT_TRUE(std::filesystem::is_empty(sockets));
  }
}

// Services that hold their clients used to hold the exit: the service
// start-up's second hot-word start waited for the dripping fetch holding the
// loader's lock, the exit's stop waited for that lock without a bound, and a
// later start then handed over to the frozen window.
TEST_F(CloseRun, AnExitWhileEveryServiceDripsEndsWithinTenSeconds) {
  // Every service goes to the server's stalling route, the hot-word file
  // among them (10 bytes every half second).
  const std::u16string ini = os::WindowsPath(world_.program() + "/Orlenmark.ini");
  const std::u16string stall = os::Utf8ToUtf16(server_.base_url() + "/_test/stall");
  ASSERT_TRUE(WritePrivateProfileStringW(u"services", u"api", stall.c_str(), ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"services", u"catalogue", stall.c_str(), ini.c_str()));
  AddToIni("ShowExitMsg=No\nCloseWnd=Yes\n");
  e2e::ProgramRun run(world_, {}, std::nullopt, Environment());
  ASSERT_TRUE(run.WaitUntilRunning()) << run.Errors();
  ASSERT_TRUE(WaitUntil([&] { return StallAsked("/quellora/hotword2023.json"); })) << run.Log();
  ASSERT_TRUE(e2e::WaitForXWindow("Orlenmark", 1000));
  const auto closed = std::chrono::steady_clock::now();
  ASSERT_TRUE(ClickMainWindow(e2e::kCloseButton));
  EXPECT_EQ(run.Wait(), 0) << run.Log();
  // The bound the exit keeps whatever the services do.
  EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(10)) << run.Log();
  std::vector<std::string> order = {"exit: window closed"};
  order.insert(order.end(), kExitInOrder.begin(), kExitInOrder.end());
  EXPECT_TRUE(InOrder(run.Log(), order)) << run.Log();
}

}  // namespace
