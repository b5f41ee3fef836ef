// The hot-word configuration: the placeholder's rotation through the product
// ini, the two lists, and the fetch from the local catalogue server.
#include "cef/discovery/hot_word_cfg_mgr.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "cef/downloads/icon_cache.h"
#include "foundation/httpFetch.h"
#include "platform/os/fileapi.h"
#include "platform/os/paths.h"
#include "platform/os/profile.h"
#include "platform/os/text.h"
#include "tests/cef/discovery/discovery_fixture.h"
#include "tests/foundation/server_fixture.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thread_state.h"
#include "tests/support/wait_until.h"
#include "tests/support/free_port.h"

namespace {

using discoverytest::MessageSink;
using discoverytest::Pump;

std::string Placeholders(int count, const std::string& extra = "") {
  std::string list;
  for (int i = 0; i < count; ++i) {
    if (i) list += ",";
    list += "{\"name\":\"词" + std::to_string(i) + "\",\"digest\":\"提示" + std::to_string(i) + "\"}";
  }
  return "{\"searchlist\":[" + list + extra + "]}";
}

std::string Entries(const char* key, int count) {
  std::string list;
  for (int i = 1; i <= count; ++i) {
    if (i > 1) list += ",";
    list += "{\"softId\":" + std::to_string(1000 + i) + ",\"name\":\"软件" + std::to_string(i) + "\",\"logo\":\"\"}";
  }
  return std::string("\"") + key + "\":[" + list + "]";
}

class HotWordConfig : public ::testing::Test {
 protected:
  std::u16string Ini() const { return os::WindowsPath(dir_ / "Orlenmark.ini"); }
  void SetRotation(const char16_t* value) { WritePrivateProfileStringW(u"soft", u"sindex", value, Ini().c_str()); }
  std::u16string Rotation() const {
    char16_t buffer[32] = {};
    GetPrivateProfileStringW(u"soft", u"sindex", u"(none)", buffer, 32, Ini().c_str());
    return buffer;
  }
  // One run of the program: a fresh configuration loading `body`.
  std::u16string RunOnce(const std::string& body) {
    CHotWordCfgMgr config("unused", Ini());
    config.Load(body);
    EXPECT_TRUE(config.IsLoaded());
    return config.Placeholder();
  }

  testsupport::TempDir dir_;
};

TEST_F(HotWordConfig, PlaceholderRotatesAcrossRunsThroughTheIni) {
  SetRotation(u"2");
  EXPECT_EQ(RunOnce(Placeholders(3)), u"词2;提示2");
  EXPECT_EQ(Rotation(), u"3");
  EXPECT_EQ(RunOnce(Placeholders(3)), u"词0;提示0");
  EXPECT_EQ(Rotation(), u"1");
  EXPECT_EQ(RunOnce(Placeholders(3)), u"词1;提示1");
  EXPECT_EQ(Rotation(), u"2");
}

TEST_F(HotWordConfig, RotationStartsAtTheFirstEntryWhenTheIniHasNoneOrTooLargeAnIndex) {
  struct Case {
    const char16_t* stored;  // null: no key
    const char16_t* shown;
    const char16_t* written;
  };
  for (const Case& c : {Case{nullptr, u"词0;提示0", u"1"}, Case{u"7", u"词0;提示0", u"1"},
                        Case{u"-1", u"词0;提示0", u"1"}, Case{u"4", u"词4;提示4", u"5"}}) {
    std::remove((dir_ / "Orlenmark.ini").c_str());
    if (c.stored) SetRotation(c.stored);
    EXPECT_EQ(RunOnce(Placeholders(5)), c.shown) << (c.stored ? os::Utf16ToUtf8(c.stored) : "none");
    EXPECT_EQ(Rotation(), c.written);
  }
}

TEST_F(HotWordConfig, AnEntryWithoutNameShowsNothingAndKeepsTheIndex) {
  SetRotation(u"1");
  std::string body = "{\"searchlist\":[{\"name\":\"甲\",\"digest\":\"\"},{\"digest\":\"无名\"}]}";
  EXPECT_EQ(RunOnce(body), u"");
  EXPECT_EQ(Rotation(), u"1");
  EXPECT_EQ(RunOnce(body), u"");  // the same entry again
  SetRotation(u"0");
  EXPECT_EQ(RunOnce(body), u"甲");  // an empty digest: the name alone, no ';'
  EXPECT_EQ(Rotation(), u"1");
}

TEST_F(HotWordConfig, ListsKeepTenHotWordsAndTheSixHotProgramsThePopupShows) {
  CHotWordCfgMgr config("unused", Ini());
  // 20,000 hot programs froze the window that made a tile for each.
  config.Load("{" + Entries("jrrs", 12) + "," + Entries("djdzy", 20000) + "}");
  ASSERT_TRUE(config.IsLoaded());
  ASSERT_EQ(config.HotWords().size(), 10u);
  EXPECT_EQ(config.HotWords()[9].name, u"软件10");
  EXPECT_EQ(config.HotWords()[0].softid, 1001);
  ASSERT_EQ(config.HotSoft().size(), 6u);
  EXPECT_EQ(config.HotSoft()[5].name, u"软件6");
  EXPECT_EQ(config.HotSoft()[5].softid, 1006);
  EXPECT_EQ(config.Placeholder(), u"");
  EXPECT_EQ(Rotation(), u"(none)");  // no "searchlist": the ini is left alone
}

TEST_F(HotWordConfig, MissingAndMistypedMembersReadAsEmpty) {
  CHotWordCfgMgr config("unused", Ini());
  config.Load(R"({"searchlist":{"a":{"name":"对象"}},
                  "jrrs":[{"softId":4294968296,"name":7},{"softId":"12","logo":"x"},17],
                  "djdzy":"none"})");
  ASSERT_TRUE(config.IsLoaded());
  EXPECT_EQ(config.Placeholder(), u"");  // a "searchlist" that is no array gives none
  ASSERT_EQ(config.HotWords().size(), 3u);
  EXPECT_EQ(config.HotWords()[0].softid, 1000);  // the low 32 bits of a 64-bit number
  EXPECT_EQ(config.HotWords()[0].name, u"");
  EXPECT_EQ(config.HotWords()[1].softid, 0);
  EXPECT_EQ(config.HotWords()[1].logo_url, u"x");
  EXPECT_TRUE(config.HotSoft().empty());
}

TEST_F(HotWordConfig, UnparsableTextLoadsEmptyListsAndPostsAnEmptyPlaceholder) {
  testsupport::RunOnUiThread([&] {
    discoverytest::StartKit();
    MessageSink* sink = discoverytest::NewSink();
    {
      CHotWordCfgMgr config("unused", Ini());
      ASSERT_EQ(config.Start(nullptr), 1);  // "unused" is no address: the fetch fails
      EXPECT_EQ(config.Stop(), 1);
      config.Start(sink->GetHWND());
      config.Stop();
      EXPECT_FALSE(config.IsLoaded());
      config.Load("not json");
      EXPECT_TRUE(config.IsLoaded());
      EXPECT_TRUE(config.HotWords().empty());
    }
    ASSERT_TRUE(Pump([&] { return !sink->Of(UM_SET_SEARCH_TEXT).empty(); }));
    auto posted = sink->Of(UM_SET_SEARCH_TEXT);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].text, u"");
    EXPECT_EQ(posted[0].lparam, 1);
    DestroyWindow(sink->GetHWND());
    discoverytest::StopKit();
  });
}

class HotWordFetch : public testsupport::ServerTest {
 protected:
  std::string Url() const { return server_.base_url() + "/quellora/hotword2023.json"; }
  testsupport::TempDir dir_;
};

TEST_F(HotWordFetch, TwoStartsFetchOnceAndPostThePlaceholderOnce) {
  testsupport::RunOnUiThread([&] {
    discoverytest::StartKit();
    MessageSink* sink = discoverytest::NewSink();
    HWND window = sink->GetHWND();
    CHotWordCfgMgr config(Url(), os::WindowsPath(dir_ / "Orlenmark.ini"));
    // The first hot program's icon is not cached yet: the load has it fetched.
    ZuDownloadIconMgr& icons = ZuDownloadIconMgr::GetInstance();
    // In this process's own cache: another test process fetching the same
    // icon meanwhile would leave nothing to fetch.
    ASSERT_EQ(icons.IconFilePath(1002).rfind(os::WindowsPath(testsupport::ProcessFolder("program")), 0), 0u)
        << os::Utf16ToUtf8(icons.IconFilePath(1002));
    DeleteFileW(icons.IconFilePath(1002).c_str());
    EXPECT_EQ(config.Start(window), 1);
    // The service start-up's second start, on another thread, waits for the
    // running fetch and starts none.
    int second = -1;
    std::thread misc([&] { second = config.Start(window); });
    misc.join();
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(config.IsLoaded());
    EXPECT_EQ(config.Start(window), 0);
    ASSERT_TRUE(Pump([&] { return !sink->Of(UM_SET_SEARCH_TEXT).empty(); }));
    discoverytest::PumpFor(200);
    auto posted = sink->Of(UM_SET_SEARCH_TEXT);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].text, u"迅捷压缩;快速安全的压缩解压工具");  // the demo's first placeholder
    EXPECT_EQ(config.HotWords().size(), 10u);
    EXPECT_EQ(config.HotSoft().size(), 6u);
    EXPECT_EQ(config.HotSoft()[0].name, u"迅捷压缩");
    // Icon paths of the demo file come back as full addresses of the server.
    EXPECT_EQ(os::Utf16ToUtf8(config.HotSoft()[0].logo_url), server_.base_url() + "/quellora/softicon48/1002.png");
    ASSERT_TRUE(Pump([&] {
      for (const auto& ready : sink->Of(UM_ICON_READY))
        if (ready.wparam == 1002 && ready.lparam == 2) return true;
      return false;
    }));
    EXPECT_EQ(icons.GetIconPath(1002), icons.IconFilePath(1002));
    DestroyWindow(window);
    discoverytest::StopKit();
  });
}

TEST_F(HotWordFetch, WithTheServerUnreachableNothingIsPostedAndTheNextStartTriesAgain) {
  testsupport::RunOnUiThread([&] {
    discoverytest::StartKit();
    MessageSink* sink = discoverytest::NewSink();
    CHotWordCfgMgr config(testsupport::RefusedOrigin() + "/quellora/hotword2023.json", os::WindowsPath(dir_ / "Orlenmark.ini"));
    EXPECT_EQ(config.Start(sink->GetHWND()), 1);
    int second = -1;
    std::thread misc([&] { second = config.Start(sink->GetHWND()); });
    misc.join();
    EXPECT_EQ(second, 1);  // the first fetch failed: the second start fetches again
    config.Stop();
    discoverytest::PumpFor(300);
    EXPECT_FALSE(config.IsLoaded());
    EXPECT_TRUE(sink->Of(UM_SET_SEARCH_TEXT).empty());
    DestroyWindow(sink->GetHWND());
    discoverytest::StopKit();
  });
}

// A server that drips its reply held the exit for hours: the service
// start-up's second start waited for the fetch holding the loader's lock,
// and the exit's Stop waited for that lock without a bound.
TEST_F(HotWordFetch, TheExitsStopEndsTheWaitOfASecondStartWhileTheServerDrips) {
  // 10 KB/s, above the trickle rule, for hours: only the stop ends the wait.
  const std::string drip = server_.base_url() + "/_test/drip?size=100000000&chunk=1000&ms=100";
  // Never destroyed, as the program's own: a loader left at the stop's bound
  // would still run in it.
  auto* config = new CHotWordCfgMgr(drip, os::WindowsPath(dir_ / "Orlenmark.ini"));
  ASSERT_EQ(config->Start(nullptr), 1);
  std::atomic<pid_t> misc_thread{0};
  auto second = std::async(std::launch::async, [&] {
    misc_thread = static_cast<pid_t>(::syscall(SYS_gettid));
    return config->Start(nullptr);
  });
  ASSERT_TRUE(testsupport::WaitUntil([&] { return misc_thread && testsupport::ThreadState(misc_thread) == 'S'; }));
  testsupport::StderrCapture capture;
  auto stop = std::async(std::launch::async, [&] { return config->Stop(); });
  ASSERT_EQ(stop.wait_for(testsupport::kGenerousWait), std::future_status::ready) << "the stop did not return";
  EXPECT_EQ(stop.get(), 1);
  ASSERT_EQ(second.wait_for(testsupport::kGenerousWait), std::future_status::ready) << "the second start still waits";
  EXPECT_EQ(second.get(), 0);
  // The stop cut the dripping transfer: the loader ended within the bound.
  const std::string log = capture.Stop();
  EXPECT_NE(log.find("cut: its thread was asked to stop"), std::string::npos) << log;
  EXPECT_EQ(log.find("did not stop within"), std::string::npos) << log;
  EXPECT_FALSE(config->IsLoaded());
  // Nothing starts once the exit has stopped the manager.
  EXPECT_EQ(config->Start(nullptr), 0);
}

TEST_F(HotWordFetch, TheSearchResultsPageIsServedAsAPageForAnyKeyword) {
  std::string page;
  ASSERT_TRUE(HttpFetch(server_.base_url(), "/quellora/search.jhtml?keyword=%E5%8E%8B+x", server_.ca_file(), page));
  EXPECT_NE(page.find("<title>搜索结果</title>"), std::string::npos);
  // The page asks the search service through the site's script.
  EXPECT_NE(page.find("Site.start(\"search\")"), std::string::npos) << page;
  std::string script;
  ASSERT_TRUE(HttpFetch(server_.base_url(), "/quellora/static/site.js", server_.ca_file(), script));
  EXPECT_NE(script.find("GetSoftSearchItems.jhtml"), std::string::npos);
}

}  // namespace
