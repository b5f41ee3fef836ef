// Links handed to the real engine, fetched from the local catalogue server.
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "cef/aria2/aria2_task_mgr.h"
#include "cef/aria2/engine_process.h"
#include "cef/aria2/engine_rpc.h"
#include "foundation/serverApi.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "tests/cef/aria2/engine_world.h"
#include "tests/support/torrent_file.h"
#include "tests/support/wait_until.h"

namespace {

using aria2::NoticeOutcome;

// An "installer" that records the path it was started from.
constexpr char kSetupScript[] = "#!/bin/sh\necho \"$0\" >> \"$(dirname \"$0\")/ran.txt\"\n";

std::string ReadText(const std::string& path) { return testsupport::CatalogueServer::ReadText(path); }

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
TEST(EngineClient, TorrentFromItsWebSeedIsAnnouncedOnceItsPiecesAreIn) {
  enginetest::EngineWorld world;
  std::string bytes;
  for (std::size_t i = 0; i < 5 * 16384 + 1234; ++i) bytes += static_cast<char>((i * 13) % 256);
  world.AddFile("payload.bin", bytes);
  world.Serve();
  std::ofstream(world.HostDownloads() + "/payload.torrent", std::ios::binary)
      << testsupport::OneFileTorrent("payload.bin", bytes, world.Url("/files/payload.bin"));

  CAria2TaskMgr& engine = CAria2TaskMgr::GetInstance();
  ASSERT_TRUE(engine.AddLink(u"C:\\downloads\\payload.torrent", world.Downloads()));
  std::vector<std::string> notices = world.WaitForNotices(1);
  ASSERT_EQ(notices.size(), 1u) << "no notice while the engine seeds";
  EXPECT_EQ(ReadText(world.HostDownloads() + "/payload.bin"), bytes);
  EXPECT_EQ(engine.HandleNotice(os::Utf8ToUtf16(notices[0])), NoticeOutcome::kNotInstalled);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !ReadText(world.OpenedFile()).empty(); }));
  EXPECT_EQ(ReadText(world.OpenedFile()), "/select, C:\\downloads\\payload.bin\n");
}

TEST(EngineClient, ThreeLinksAtOnceAllArriveThroughOneEngine) {
  enginetest::EngineWorld world;
  for (const char* name : {"a.zip", "b.zip", "c.zip"}) world.AddFile(name, name);
  world.Serve();

  CAria2TaskMgr& engine = CAria2TaskMgr::GetInstance();
  std::vector<std::thread> adders;
  bool added[3] = {};
  const char* names[3] = {"a.zip", "b.zip", "c.zip"};
  for (int i = 0; i < 3; ++i)
    adders.emplace_back([&, i] {
      added[i] = engine.AddLink(os::Utf8ToUtf16(world.Url(std::string("/files/") + names[i])), world.Downloads());
    });
  for (std::thread& adder : adders) adder.join();
  EXPECT_TRUE(added[0] && added[1] && added[2]);

  EXPECT_EQ(world.WaitForNotices(3).size(), 3u);
  for (const char* name : names) EXPECT_EQ(ReadText(world.HostDownloads() + "/" + name), name);
}

TEST(EngineClient, RepeatedNameWithQueryRunsTheFileTheEngineWrote) {
  enginetest::EngineWorld world;
  world.AddFile("setup.exe", kSetupScript);
  world.Serve();

  CAria2TaskMgr& engine = CAria2TaskMgr::GetInstance();
  ASSERT_TRUE(engine.AddLink(os::Utf8ToUtf16(world.Url("/files/setup.exe?channel=1")), world.Downloads()));
  std::vector<std::string> notices = world.WaitForNotices(1);
  ASSERT_TRUE(engine.AddLink(os::Utf8ToUtf16(world.Url("/files/setup.exe?channel=2")), world.Downloads()));
  notices = world.WaitForNotices(2);
  ASSERT_EQ(notices.size(), 2u);

  // The second download found the name taken; the engine wrote "setup.1.exe",
  // which is what its notice must run (the link's own name is neither).
  EXPECT_EQ(engine.HandleNotice(os::Utf8ToUtf16(notices[1])), NoticeOutcome::kNotInstalled);
  EXPECT_EQ(engine.HandleNotice(os::Utf8ToUtf16(notices[0])), NoticeOutcome::kNotInstalled);
  EXPECT_EQ(ReadText(world.RanFile()),
            world.HostDownloads() + "/setup.1.exe\n" + world.HostDownloads() + "/setup.exe\n");
}

TEST(EngineClient, EngineRefusesCallsWithoutItsSecretAndKeepsItPrivate) {
  enginetest::EngineWorld world;
  world.AddFile("x.zip", "x");
  world.Serve();
  ASSERT_TRUE(CAria2TaskMgr::GetInstance().AddLink(os::Utf8ToUtf16(world.Url("/files/x.zip")), world.Downloads()));

  aria2::EngineRecord record = aria2::RecordedEngine();
  ASSERT_EQ(record.secret.size(), 32u);
  Json::Value reply;
  Json::Value none(Json::arrayValue);
  EXPECT_TRUE(aria2::Aria2Call("aria2.getVersion", none, 1, reply, record.secret));
  EXPECT_TRUE(reply.isMember("result"));
  for (const std::string& wrong : {std::string(), std::string("0123456789abcdef0123456789abcdef")}) {
    Json::Value refused;
    bool answered = aria2::Aria2Call("aria2.getVersion", none, 1, refused, wrong);
    EXPECT_FALSE(answered && refused.isMember("result")) << "secret \"" << wrong << "\"";
  }

  // Only the user reads the record, and no command line shows the secret.
  struct stat info {};
  ASSERT_EQ(::stat((os::Setting("runtime_dir", "") + "/aria2-engine.conf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string command_line = ReadText("/proc/" + std::to_string(record.process_id) + "/cmdline");
  EXPECT_NE(command_line.find("lbrDownLoad.exe"), std::string::npos);
  EXPECT_EQ(command_line.find(record.secret), std::string::npos);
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
