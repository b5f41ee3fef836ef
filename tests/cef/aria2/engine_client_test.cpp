// Links handed to the real engine, fetched from the local catalogue server.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "cef/aria2/aria2_task_mgr.h"
#include "cef/aria2/engine_process.h"
#include "cef/aria2/engine_rpc.h"
#include "cef/aria2/engine_session.h"
#include "foundation/serverApi.h"
#include "platform/os/handles.h"
#include "platform/os/processes.h"
#include "platform/os/runtime_dir.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "tests/cef/aria2/engine_stand_ins.h"
#include "tests/cef/aria2/engine_world.h"
#include "tests/support/torrent_file.h"
#include "tests/support/wait_until.h"

namespace {

using aria2::NoticeOutcome;

// An "installer" that records the path it was started from.
constexpr char kSetupScript[] = "#!/bin/sh\necho \"$0\" >> \"$(dirname \"$0\")/ran.txt\"\n";

std::string ReadText(const std::string& path) { return testsupport::CatalogueServer::ReadText(path); }

std::string Pattern(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 13) % 256);
  return bytes;
}

// The names in `folder`, the engine's control files (kept while a torrent
// seeds) aside.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() != ".aria2") names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(EngineClient, LinkAddedWithoutEngineStartsItAndIsDownloaded) {
  enginetest::EngineWorld world;
  world.AddFile("tool.zip", "zip bytes");
  world.Serve();
  ASSERT_EQ(aria2::FindEngineProcess(), 0u);

  CAria2TaskMgr& engine = CAria2TaskMgr::GetInstance();
  ASSERT_TRUE(engine.AddLink(os::Utf8ToUtf16(world.Url("/files/tool.zip")), world.Downloads()));
  EXPECT_NE(aria2::FindEngineProcess(), 0u);

  std::vector<std::string> notices = world.WaitForNotices(1);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(ReadText(world.HostDownloads() + "/tool.zip"), "zip bytes");
  EXPECT_EQ(engine.HandleNotice(os::Utf8ToUtf16(notices[0])), NoticeOutcome::kNotInstalled);
  // Handled once: the task is no longer mapped.
  EXPECT_EQ(engine.HandleNotice(os::Utf8ToUtf16(notices[0])), NoticeOutcome::kIgnored);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !ReadText(world.OpenedFile()).empty(); }));
  EXPECT_EQ(ReadText(world.OpenedFile()), "/select, C:\\downloads\\tool.zip\n");
}

// The engine goes on seeding a finished torrent (here for good: no peer ever
// comes); its notice comes as the pieces are in, and the file is shown then.
// Only what the user asked for lands in the download folder: no copy of the
// torrent (or of a file refused as one) under its hash.
TEST(EngineClient, TorrentFromItsWebSeedIsAnnouncedOnceItsPiecesAreIn) {
  enginetest::EngineWorld world;
  std::string bytes = Pattern(5 * 16384 + 1234);
  world.AddFile("payload.bin", bytes);
  world.Serve();
  std::filesystem::create_directories(world.HostPrefix() + "/torrents");
  std::ofstream(world.HostPrefix() + "/torrents/payload.torrent", std::ios::binary)
      << testsupport::OneFileTorrent("payload.bin", bytes, world.Url("/files/payload.bin"));
  std::ofstream(world.HostPrefix() + "/torrents/not-a-torrent.torrent") << "plain text";

  CAria2TaskMgr& engine = CAria2TaskMgr::GetInstance();
  EXPECT_FALSE(engine.AddLink(u"C:\\torrents\\not-a-torrent.torrent", world.Downloads()));
  ASSERT_TRUE(engine.AddLink(u"C:\\torrents\\payload.torrent", world.Downloads()));
  std::vector<std::string> notices = world.WaitForNotices(1);
  ASSERT_EQ(notices.size(), 1u) << "no notice while the engine seeds";
  EXPECT_EQ(ReadText(world.HostDownloads() + "/payload.bin"), bytes);
  EXPECT_EQ(engine.HandleNotice(os::Utf8ToUtf16(notices[0])), NoticeOutcome::kNotInstalled);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !ReadText(world.OpenedFile()).empty(); }));
  EXPECT_EQ(ReadText(world.OpenedFile()), "/select, C:\\downloads\\payload.bin\n");
  EXPECT_EQ(FilesIn(world.HostDownloads()), std::vector<std::string>{"payload.bin"});
}

// A link to a torrent file: the engine fetches the file, announces it, and
// follows it with the torrent's download. Both tasks are reported; the
// content is shown when its notice comes.
TEST(EngineClient, TorrentFileFromALinkIsFollowedAndItsContentShownAndReported) {
  enginetest::EngineWorld world;
  std::string bytes = Pattern(3 * 16384 + 77);
  world.AddFile("clip.bin", bytes);
  world.Serve();
  // Served from the file as it is at the request: made once the web seed's address is known.
  world.AddFile("clip.torrent", testsupport::OneFileTorrent("clip.bin", bytes, world.Url("/files/clip.bin")));

  CAria2TaskMgr& engine = CAria2TaskMgr::GetInstance();
  ASSERT_TRUE(engine.AddLink(os::Utf8ToUtf16(world.Url("/files/clip.torrent")), world.Downloads()));
  // Two notices: the torrent file's, which names the file the engine wrote,
  // and its content's (their hooks may finish in either order).
  std::vector<std::string> notices = world.WaitForNotices(2);
  ASSERT_EQ(notices.size(), 2u) << "the torrent's own download was not announced";
  if (notices[0].find("clip.torrent") == std::string::npos) std::swap(notices[0], notices[1]);
  EXPECT_TRUE(std::regex_match(notices[0], std::regex("[0-9a-f]{16} 1 .*/clip\\.torrent"))) << notices[0];
  EXPECT_TRUE(std::regex_match(notices[1], std::regex("[0-9a-f]{16} 1 .*/clip\\.bin"))) << notices[1];

  EXPECT_EQ(engine.HandleNotice(os::Utf8ToUtf16(notices[0])), NoticeOutcome::kFollowed);
  EXPECT_FALSE(world.WaitForReport("clip.torrent", "download_success").isNull());
  EXPECT_FALSE(world.WaitForReport("clip.torrent", "install_fail").isNull());
  EXPECT_EQ(ReadText(world.OpenedFile()), "");

  EXPECT_EQ(engine.HandleNotice(os::Utf8ToUtf16(notices[1])), NoticeOutcome::kNotInstalled);
  EXPECT_EQ(ReadText(world.HostDownloads() + "/clip.bin"), bytes);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !ReadText(world.OpenedFile()).empty(); }));
  EXPECT_EQ(ReadText(world.OpenedFile()), "/select, C:\\downloads\\clip.bin\n");
  EXPECT_FALSE(world.WaitForReport("clip.bin", "download_success").isNull());
  EXPECT_FALSE(world.WaitForReport("clip.bin", "install_fail").isNull());
  // The torrent file the link named and its content; no copy under its hash.
  EXPECT_EQ(FilesIn(world.HostDownloads()), (std::vector<std::string>{"clip.bin", "clip.torrent"}));
}

// Another process listening on the engine's port (on 127.0.0.1, on ::1, or
// on both, and also named as the proxy of plain http) gets nothing: not the
// secret, not the link. The engine runs on another port, which the record
// keeps, and the link downloads all the same.
TEST(EngineClient, AnotherProcessOnTheEnginesPortNeverHearsFromTheClient) {
  struct Case {
    std::vector<std::string> addresses;
    bool as_proxy;
  };
  const Case cases[] = {{{"127.0.0.1"}, false}, {{"::1"}, false}, {{"127.0.0.1", "::1"}, false},
                        {{"127.0.0.1", "::1"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addresses.size() == 2 ? (c.as_proxy ? "both, and the proxy" : "both") : c.addresses[0]);
    enginetest::EngineWorld world;
    world.AddFile("tool.zip", "zip bytes");
    world.Serve();
    const int configured = aria2::ConfiguredPort();
    enginetest::PortSquatter squatter(c.addresses, configured);
    ASSERT_TRUE(squatter.listening());
    if (c.as_proxy) {
      ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(configured)).c_str(), 1);
      ::unsetenv("no_proxy");
      ::unsetenv("NO_PROXY");
    }

    CAria2TaskMgr& engine = CAria2TaskMgr::GetInstance();
    ASSERT_TRUE(engine.AddLink(os::Utf8ToUtf16(world.Url("/files/tool.zip")), world.Downloads()));
    std::vector<std::string> notices = world.WaitForNotices(1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(ReadText(world.HostDownloads() + "/tool.zip"), "zip bytes");
    EXPECT_EQ(engine.HandleNotice(os::Utf8ToUtf16(notices[0])), NoticeOutcome::kNotInstalled);

    aria2::EngineRecord record = aria2::RecordedEngine();
    EXPECT_NE(record.port, configured);
    // The record holds the secret: the user's alone.
    struct stat st {};
    ASSERT_EQ(::stat((*os::RuntimeDir() + "/aria2-engine.conf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(record.process_id, static_cast<DWORD>(squatter.pid()));
    EXPECT_EQ(aria2::FindEngineProcess(), record.process_id);
    EXPECT_EQ(squatter.Received(), "");
    EXPECT_NE(world.Log().find("port " + std::to_string(configured) + " is held by process"), std::string::npos)
        << world.Log();
    ::unsetenv("http_proxy");
  }
}

// An engine that ends in the middle of a download: its task is logged and
// reported failed with what the engine last said of it, and the next link
// starts a new engine.
TEST(EngineClient, EngineEndedMidDownloadFailsItsTaskAndTheNextLinkWorks) {
  os::OverrideSetting("aria2_status_poll_ms", "50");
  enginetest::EngineWorld world;
  world.AddFile("after.zip", "after");
  world.Serve();
  CAria2TaskMgr& engine = CAria2TaskMgr::GetInstance();
  ASSERT_TRUE(engine.AddLink(os::Utf8ToUtf16(world.Url("/_test/drip?size=2000000&chunk=2000&ms=20")), world.Downloads()));
  DWORD first = aria2::FindEngineProcess();
  ASSERT_NE(first, 0u);

  Json::Value active;
  ASSERT_TRUE(aria2::Aria2Call("aria2.tellActive", Json::Value(Json::arrayValue), 1, active));
  ASSERT_EQ(active["result"].size(), 1u);
  std::string gid = active["result"][0]["gid"].asString();
  // Under way: the client has seen bytes arrive.
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    std::string state = engine.StateOf(gid);
    return state.rfind("active ", 0) == 0 && state.rfind("active 0/", 0) != 0;
  })) << engine.StateOf(gid);

  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, first);
  TerminateProcess(process, 9);
  CloseHandle(process);

  const std::string name = "drip?size=2000000&chunk=2000&ms=20";
  Json::Value failed = world.WaitForReport(name, "download_fail engine_ended:active ");
  ASSERT_FALSE(failed.isNull());
  EXPECT_EQ(failed["downStatus"].asInt(), 2);
  EXPECT_EQ(failed["installStatus"].asInt(), 0);
  EXPECT_TRUE(engine.TaskOf(gid).empty());
  EXPECT_TRUE(testsupport::WaitUntil([&] { return world.Log().find("task " + gid + " (" + name + ") failed with the engine; last known: active ") != std::string::npos; }))
      << world.Log();

  ASSERT_TRUE(engine.AddLink(os::Utf8ToUtf16(world.Url("/files/after.zip")), world.Downloads()));
  EXPECT_NE(aria2::FindEngineProcess(), first);
  ASSERT_EQ(world.WaitForNotices(1).size(), 1u);
  EXPECT_EQ(ReadText(world.HostDownloads() + "/after.zip"), "after");
  os::OverrideSetting("aria2_status_poll_ms", std::nullopt);
}

TEST(EngineClient, TextsOfNoKindAndNamelessLinksStartNoEngine) {
  enginetest::EngineWorld world;
  CAria2TaskMgr& engine = CAria2TaskMgr::GetInstance();
  for (const char16_t* text : {u"", u"HTTPS://example.invalid/a.zip", u"https://example.invalid/dir/",
                               u"ftp://example.invalid/a.zip", u"C:\\a\\b.TORRENT", u"C:\\missing\\b.torrent"})
    EXPECT_FALSE(engine.AddLink(text, world.Downloads())) << os::Utf16ToUtf8(text);
  EXPECT_EQ(aria2::FindEngineProcess(), 0u);
}

}  // namespace
