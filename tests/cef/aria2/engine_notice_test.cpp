// Completion notices against an engine of canned replies (a magnet link's
// metadata cannot be had from a peer here), and the report text.
#include <gtest/gtest.h>

#include "cef/aria2/aria2_task_mgr.h"
#include "cef/aria2/engine_report.h"
#include "foundation/jsoncppRead.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "tests/cef/aria2/engine_stand_ins.h"
#include "tests/cef/aria2/engine_world.h"
#include "tests/support/wait_until.h"

namespace {

using aria2::NoticeOutcome;

constexpr char kMetaGid[] = "1111111111111111";
constexpr char kRealGid[] = "2222222222222222";
constexpr char kHash[] = "0123456789abcdef0123456789abcdef01234567";

// A magnet link's tasks as the engine reports them: the metadata task
// followed by the real download of `name` into the world's download folder.
void AnswerMagnet(enginetest::CannedEngine& engine, const enginetest::EngineWorld& world, const std::string& name) {
  engine.Answer("aria2.addUri", std::string("\"") + kMetaGid + "\"");
  engine.Answer(std::string("aria2.tellStatus ") + kMetaGid,
                std::string(R"({"status":"complete","files":[{"path":"[METADATA])") + kHash +
                    R"("}],"followedBy":[")" + kRealGid + "\"]}");
  engine.Answer(std::string("aria2.tellStatus ") + kRealGid,
                std::string(R"({"status":"complete","following":")") + kMetaGid + R"(","infoHash":")" + kHash +
                    R"(","bittorrent":{"info":{"name":")" + name + R"("}},"files":[{"path":")" +
                    world.HostDownloads() + "/" + name + R"("}]})");
}

TEST(EngineNotice, MagnetTaskIsFollowedAndOnlyTheRealDownloadIsJudged) {
  enginetest::EngineWorld world;
  world.Serve();
  enginetest::CannedEngine engine;
  AnswerMagnet(engine, world, "movie.mkv");

  CAria2TaskMgr& client = CAria2TaskMgr::GetInstance();
  ASSERT_TRUE(client.AddLink(os::Utf8ToUtf16(std::string("magnet:?xt=urn:btih:") + kHash), world.Downloads()));
  Json::Value meta;
  ASSERT_TRUE(ReadJsoncpp(client.TaskOf(kMetaGid), meta));
  EXPECT_EQ(meta["filename"].asString(), std::string("[METADATA]") + kHash);

  EXPECT_EQ(client.HandleNotice(os::Utf8ToUtf16(std::string(kMetaGid) + " 1 /somewhere")), NoticeOutcome::kFollowed);
  EXPECT_TRUE(client.TaskOf(kMetaGid).empty());
  Json::Value real;
  ASSERT_TRUE(ReadJsoncpp(client.TaskOf(kRealGid), real));
  EXPECT_EQ(real["filename"].asString(), "movie.mkv");
  EXPECT_EQ(real["downurl"].asString(), kHash);
  EXPECT_EQ(real["downloadpath"].asString(), "C:\\downloads\\");
  EXPECT_GT(real["softid"].asInt(), meta["softid"].asInt());
  // Nothing was shown for the metadata; it was reported downloaded and
  // judged like any task.
  EXPECT_EQ(testsupport::CatalogueServer::ReadText(world.OpenedFile()), "");
  std::string meta_name = std::string("[METADATA]") + kHash;
  EXPECT_FALSE(world.WaitForReport(meta_name, "download_success").isNull());
  Json::Value judged = world.WaitForReport(meta_name, "install_fail");
  ASSERT_FALSE(judged.isNull());
  EXPECT_EQ(judged["downStatus"].asInt(), 0);
  EXPECT_EQ(judged["installStatus"].asInt(), 2);

  EXPECT_EQ(client.HandleNotice(os::Utf8ToUtf16(std::string(kRealGid) + " 1")), NoticeOutcome::kNotInstalled);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !testsupport::CatalogueServer::ReadText(world.OpenedFile()).empty(); }));
  EXPECT_EQ(testsupport::CatalogueServer::ReadText(world.OpenedFile()), "/select, C:\\downloads\\movie.mkv\n");
}

// The engine runs its hooks side by side: the real download's notice may come
// before the metadata task's. Its task is followed then, and nothing is lost.
TEST(EngineNotice, AFollowUpsNoticeThatComesFirstIsHandledAfterTheTaskItFollows) {
  enginetest::EngineWorld world;
  world.Serve();
  enginetest::CannedEngine engine;
  AnswerMagnet(engine, world, "song.flac");
  CAria2TaskMgr& client = CAria2TaskMgr::GetInstance();
  ASSERT_TRUE(client.AddLink(os::Utf8ToUtf16(std::string("magnet:?xt=urn:btih:") + kHash), world.Downloads()));

  EXPECT_EQ(client.HandleNotice(os::Utf8ToUtf16(std::string(kRealGid) + " 1 /x/song.flac")),
            NoticeOutcome::kNotInstalled);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !testsupport::CatalogueServer::ReadText(world.OpenedFile()).empty(); }));
  EXPECT_EQ(testsupport::CatalogueServer::ReadText(world.OpenedFile()), "/select, C:\\downloads\\song.flac\n");
  EXPECT_FALSE(world.WaitForReport(std::string("[METADATA]") + kHash, "install_fail").isNull());
  EXPECT_FALSE(world.WaitForReport("song.flac", "install_fail").isNull());
  EXPECT_EQ(client.HandleNotice(os::Utf8ToUtf16(std::string(kMetaGid) + " 0 ")), NoticeOutcome::kIgnored);
}

TEST(EngineNotice, OnlyACompleteTasksOwnFileInsideItsFolderIsUsed) {
  struct Case {
    const char* what;
    std::string status;
    NoticeOutcome outcome;
    bool stays_mapped;
  };
  enginetest::EngineWorld world;
  std::string inside = world.HostDownloads() + "/ok.exe";
  std::vector<Case> cases = {
      {"not complete", R"({"status":"error","files":[{"path":")" + inside + "\"}]}", NoticeOutcome::kNotComplete, true},
      {"a torrent still downloading", R"({"status":"active","seeder":"false","files":[{"path":")" + inside + "\"}]}",
       NoticeOutcome::kNotComplete, true},
      {"a torrent seeding, its pieces in",
       R"({"status":"active","seeder":"true","files":[{"path":")" + inside + "\"}]}", NoticeOutcome::kNotInstalled,
       false},
      {"outside the folder", R"({"status":"complete","files":[{"path":"/etc/passwd.exe"}]})",
       NoticeOutcome::kOutsideFolder, false},
      {"climbing out", R"({"status":"complete","files":[{"path":")" + world.HostDownloads() + "/../x.exe\"}]}",
       NoticeOutcome::kOutsideFolder, false},
      {"no file", R"({"status":"complete","files":[]})", NoticeOutcome::kOutsideFolder, false},
  };
  enginetest::CannedEngine engine;
  CAria2TaskMgr& client = CAria2TaskMgr::GetInstance();
  int n = 0;
  for (const Case& c : cases) {
    std::string gid = "abcdef00000000" + std::to_string(10 + n++);
    engine.Answer("aria2.addUri", "\"" + gid + "\"");
    engine.Answer("aria2.tellStatus " + gid, c.status);
    ASSERT_TRUE(client.AddLink(u"https://example.invalid/ok.exe", world.Downloads())) << c.what;
    EXPECT_EQ(client.HandleNotice(os::Utf8ToUtf16(gid + " 1 " + inside)), c.outcome) << c.what;
    EXPECT_EQ(!client.TaskOf(gid).empty(), c.stays_mapped) << c.what;
  }
  EXPECT_EQ(client.HandleNotice(u"ffffffffffffffff 1"), NoticeOutcome::kIgnored);
  EXPECT_EQ(client.HandleNotice(u""), NoticeOutcome::kIgnored);
}

TEST(EngineNotice, AFolderOfTheTaskIsSentToTheEngine) {
  enginetest::EngineWorld world;
  enginetest::CannedEngine engine;
  engine.Answer("aria2.addUri", "\"3333333333333333\"");
  ASSERT_TRUE(CAria2TaskMgr::GetInstance().AddTask(
      u"{\"softid\":7,\"filename\":\"a.zip\",\"softname\":\"a\",\"downurl\":\"https://example.invalid/a.zip\","
      u"\"downloadpath\":\"C:\\\\picked\\\\\"}"));
  Json::Value task;
  ASSERT_TRUE(ReadJsoncpp(CAria2TaskMgr::GetInstance().TaskOf("3333333333333333"), task));
  EXPECT_EQ(task["downloadpath"].asString(), "C:\\picked\\");
}

TEST(EngineReport, DetailTextHasItsFixedOrderAndEscapes) {
  struct Case {
    const char* task;
    int down, install;
    const char* msg;
    const char* text;
  };
  Case cases[] = {
      {R"({"softid":3,"softname":"a.zip"})", 1, 0, "download_success",
       R"({"softName":"a.zip","softId":3,"source":"1","downStatus":1,"installStatus":0,"msg":"download_success"})"},
      {R"({"softid":4,"softname":"q\"b\\c","nSource":5})", 0, 2, "install error 2",
       R"({"softName":"q\"b\\c","softId":4,"source":"5","downStatus":0,"installStatus":2,"msg":"install error 2"})"},
      {R"({"softid":5,"softname":"x","nSource":-1})", 0, 1, "install_success",
       R"({"softName":"x","softId":5,"source":"1","downStatus":0,"installStatus":1,"msg":"install_success"})"},
  };
  for (const Case& c : cases) {
    Json::Value task;
    ASSERT_TRUE(ReadJsoncpp(c.task, task));
    EXPECT_EQ(aria2::BuildReport(task, c.down, c.install, c.msg), c.text);
  }
}

}  // namespace
