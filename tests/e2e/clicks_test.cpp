// Clicks on the running program, made with the pointer on its display: the
// disk-clean button and the disk cleaner's argument, the main menu's rows and
// the title bar's buttons, each checked by what it brings about (a sibling's
// record of its start, a window of the program, a usage event at the server).

#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/jsoncppRead.h"
#include "platform/os/window_calls.h"
#include "tests/e2e/clicks_pointer.h"
#include "tests/e2e/program_run.h"
#include "tests/support/catalogue_server.h"

namespace {

using e2e::ClickAtScreen;
using e2e::ClickMainWindow;
using testsupport::WaitUntil;

class ClicksRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running());
    std::filesystem::create_symlink(OM_PROGRAM_DIR "/lbrclean.exe", world_.program() + "/lbrclean.exe");
    // The desktop's opener of web addresses: records what it was given.
    std::ofstream(world_.file("opener")) << "#!/bin/sh\necho \"$@\" >> '" << world_.file("opened") << "'\n";
    std::filesystem::permissions(world_.file("opener"), std::filesystem::perms::owner_all);
  }

  std::vector<std::string> Environment() const {
    return {"ORLENMARK_ENGINE_TRUSTED_CERTIFICATE=" + server_.data_dir() + "/server.pem",
            "ORLENMARK_ENGINE_TRUSTED_HOSTS=127.0.0.1", "ORLENMARK_CATALOGUE_ORIGINS=" + server_.base_url(),
            "ORLENMARK_OPENER=" + world_.file("opener")};
  }

  // The usage events the server got, as "type/id detail".
  std::vector<std::string> UsageEvents() const {
    std::vector<std::string> events;
    for (const std::string& line : server_.RecordLines(0, 0)) {
      Json::Value record;
      if (!ReadJsoncpp(line, record) || record["service"].asString() != "reportlog") continue;
      const Json::Value& fields = record["fields"];
      events.push_back(fields["etid"].asString() + "/" + fields["eid"].asString() + " " + fields["detail"].asString());
    }
    return events;
  }
  bool WaitForUsageEvent(const std::string& event) const {
    return WaitUntil([&] {
      for (const std::string& got : UsageEvents())
        if (got == event) return true;
      return false;
    });
  }
  // The arguments the disk cleaner was started with, one start per entry.
  std::vector<std::string> CleanerStarts() const {
    std::vector<std::string> starts;
    std::ifstream in(world_.stand_ins() + "/lbrclean.exe.log");
    for (std::string line; std::getline(in, line);) starts.push_back(line.substr(line.rfind('\t') + 1));
    return starts;
  }

  e2e::World world_;
  testsupport::CatalogueServer server_{{"--ini", world_.program() + "/Orlenmark.ini"}};
};

TEST_F(ClicksRun, TheCleanButtonPassesTheDeskStartOnUntilATabIsClicked) {
  e2e::ProgramRun run(world_, {"-page=lbrclean_desk"}, std::nullopt, Environment());
  ASSERT_TRUE(run.WaitUntilRunning()) << run.Errors();
  ASSERT_TRUE(e2e::WaitForXWindow("Orlenmark", 1000));
  // The start page shows the clean pane once the first page has loaded.
  ASSERT_TRUE(e2e::WaitForBlueAt(e2e::kCleanButton)) << run.Log();
  ASSERT_TRUE(ClickMainWindow(e2e::kCleanButton));
  ASSERT_TRUE(WaitUntil([&] { return CleanerStarts().size() == 1; })) << run.Log();
  // Any tab ends the desk start, the clean tab itself too. The game tab's
  // page must have loaded before the clean tab is clicked: its load start
  // hides the clean pane and its load end shows the browser, and either
  // coming after the click would cover the pane again.
  ASSERT_TRUE(ClickMainWindow(e2e::kGameTab));
  ASSERT_TRUE(run.WaitForLog("main window: load end " + server_.base_url() + "/quelloragame/")) << run.Log();
  ASSERT_TRUE(ClickMainWindow(e2e::kCleanTab));
  ASSERT_TRUE(e2e::WaitForBlueAt(e2e::kCleanButton)) << run.Log();
  ASSERT_TRUE(ClickMainWindow(e2e::kCleanButton));
  ASSERT_TRUE(WaitUntil([&] { return CleanerStarts().size() == 2; })) << run.Log();
  EXPECT_EQ(CleanerStarts(), (std::vector<std::string>{"lbrclean_desk", "lbrclean"}));
  EXPECT_TRUE(WaitForUsageEvent("6/39 点击游戏"));
  EXPECT_TRUE(WaitForUsageEvent("6/65 点击C盘清理"));
  PostMessageW(FindWindowW(u"Orlenmark", u"岚柏软件管家"), 0x0010, 0, 0);
  EXPECT_EQ(run.Wait(), 0);
}

// Clicks the menu row `index` (0 = "设置") of the open main menu.
bool ClickMenuRow(int index) {
  auto menu = e2e::WaitForXWindow("MenuWnd");
  if (!menu) return false;
  // Rows of 36 below the menu's top padding of 6, inside its shadow of 6.
  return ClickAtScreen(menu->x + menu->width / 2, menu->y + 6 + 6 + 36 * index + 18);
}

bool WaitForWindow(const char16_t* class_name) {
  return WaitUntil([&] { return FindWindowW(class_name, nullptr) != nullptr; },
                   std::chrono::seconds(e2e::kPatienceSeconds));
}

TEST_F(ClicksRun, TheMenuRowsAndTheTitleBarButtonsDoWhatTheySay) {
  e2e::ProgramRun run(world_, {}, std::nullopt, Environment());
  ASSERT_TRUE(run.WaitUntilRunning()) << run.Errors();
  ASSERT_TRUE(e2e::WaitForXWindow("Orlenmark", 1000));

  ASSERT_TRUE(ClickMainWindow(e2e::kMenuButton));
  ASSERT_TRUE(ClickMenuRow(0));
  ASSERT_TRUE(WaitForWindow(u"Setting")) << run.Log();
  PostMessageW(FindWindowW(u"Setting", nullptr), 0x0010, 0, 0);
  ASSERT_TRUE(WaitUntil([] { return FindWindowW(u"Setting", nullptr) == nullptr; }));

  ASSERT_TRUE(ClickMainWindow(e2e::kMenuButton));
  ASSERT_TRUE(ClickMenuRow(2));
  ASSERT_TRUE(WaitUntil([&] { return !e2e::ReadAll(world_.file("opened")).empty(); })) << run.Log();
  EXPECT_EQ(e2e::ReadAll(world_.file("opened")), server_.base_url() + "/\n");

  ASSERT_TRUE(ClickMainWindow(e2e::kMenuButton));
  ASSERT_TRUE(ClickMenuRow(1));
  ASSERT_TRUE(WaitForWindow(u"Feedback")) << run.Log();
  PostMessageW(FindWindowW(u"Feedback", nullptr), 0x0010, 0, 0);
  ASSERT_TRUE(WaitUntil([] { return FindWindowW(u"Feedback", nullptr) == nullptr; }));

  ASSERT_TRUE(ClickMainWindow(e2e::kDownloadButton));
  EXPECT_TRUE(WaitForUsageEvent("6/50 点击下载面版"));
  EXPECT_TRUE(WaitForUsageEvent("6/51 点击菜单"));
  int menu_events = 0;
  for (const std::string& event : UsageEvents()) menu_events += event == "6/51 点击菜单";
  EXPECT_EQ(menu_events, 3);
  PostMessageW(FindWindowW(u"Orlenmark", u"岚柏软件管家"), 0x0010, 0, 0);
  EXPECT_EQ(run.Wait(), 0);
}

}  // namespace
