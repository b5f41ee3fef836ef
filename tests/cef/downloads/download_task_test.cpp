#include <gtest/gtest.h>

#include <filesystem>

#include "cef/downloads/download_task_mgr.h"
#include "tests/cef/downloads/task_fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::PatternBytes;
using testsupport::WaitUntil;

class DownloadTaskTest : public testsupport::TaskTest {};

TEST_F(DownloadTaskTest, IncompleteTasksAreRefusedAndListNothing) {
  const std::string url = Url("/pkg/a.zip");
  for (std::u16string json : {std::u16string(u""), std::u16string(u"not json"),
                              os::Utf8ToUtf16("{\"softid\":1,\"downurl\":\"" + url + "\"}"),
                              os::Utf8ToUtf16("{\"softid\":1,\"filename\":\"a.zip\"}"), Task(1, url, "..\\\\a.zip"),
                              Task(1, url, "sub/a.zip"), Task(1, url, ".."), Task(1, url, "C:a.zip")}) {
    EXPECT_FALSE(manager_->AddTask(json)) << os::Utf16ToUtf8(json);
  }
  EXPECT_TRUE(manager_->CopyRunningList().empty());
  EXPECT_EQ(manager_->ThreadCount(), 0u);
}

TEST_F(DownloadTaskTest, DownloadsThroughARedirectThatCarriesItsOwnLength) {
  std::string bytes = PatternBytes(300000);
  Serve("pkg/tool.zip", bytes);
  ASSERT_TRUE(manager_->AddTask(Task(21, Url("/_test/sized-redirect?to=/pkg/tool.zip"), "tool.zip")));
  // Another kind than exe or msi is only shown, never judged.
  ASSERT_TRUE(WaitForState(21, 0));
  EXPECT_EQ(States(21), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(testsupport::ReadHostFile(DownloadFolder() + "/tool.zip"), bytes);
  EXPECT_EQ(progress_.back().progress, 0);
  EXPECT_EQ(ReportMessages(2), (std::vector<std::string>{"", "download_success"}));

  auto finished = manager_->CopyFinishedList();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].file_name, u"tool.zip");
  EXPECT_EQ(finished[0].state, 0);
  EXPECT_TRUE(manager_->CopyRunningList().empty());
  EXPECT_EQ(counts_.back(), 0);
}

TEST_F(DownloadTaskTest, ACompleteFileIsUsedAgainButAShortOneIsNot) {
  std::string bytes = PatternBytes(5000);
  Serve("pkg/p.zip", bytes);
  testsupport::WriteHostFile(DownloadFolder() + "/p.zip", bytes);
  ASSERT_TRUE(manager_->AddTask(Task(22, Url("/pkg/p.zip"), "p.zip")));
  ASSERT_TRUE(WaitForState(22, 0));
  EXPECT_EQ(States(22), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(ReportMessages(1), (std::vector<std::string>{""}));  // no "download_success"

  // A longer local file (an older version) is downloaded again.
  manager_->DeleteTask(22);
  testsupport::WriteHostFile(DownloadFolder() + "/p.zip", bytes + "old tail");
  ASSERT_TRUE(manager_->AddTask(Task(22, Url("/pkg/p.zip"), "p.zip")));
  ASSERT_TRUE(WaitUntil([&] { return ReportMessages().size() == 3; }));
  EXPECT_EQ(ReportMessages(), (std::vector<std::string>{"", "", "download_success"}));
  EXPECT_EQ(testsupport::ReadHostFile(DownloadFolder() + "/p.zip"), bytes);
}

TEST_F(DownloadTaskTest, AMissingPackageFailsAfterThreeProbes) {
  ASSERT_TRUE(manager_->AddTask(Task(23, Url("/pkg/missing.exe"), "missing.exe")));
  ASSERT_TRUE(WaitForState(23, 6));
  EXPECT_EQ(States(23), (std::vector<int>{1, 6}));
  EXPECT_EQ(failed_, (std::vector<int>{23}));
  EXPECT_TRUE(Reported("download_error_getfilesize_fail", 2));
  auto running = manager_->CopyRunningList();
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0].state, 6);
  EXPECT_EQ(counts_.back(), 0);  // a failed entry does not count

  // A failed task is replaced by a new one of the same program.
  Serve("pkg/missing.exe", "#!/bin/sh\nexit 0\n");
  EXPECT_TRUE(manager_->AddTask(Task(23, Url("/pkg/missing.exe"), "missing.exe")));
  EXPECT_EQ(manager_->CopyRunningList().size(), 1u);
}

TEST_F(DownloadTaskTest, PlainHttpIsRefused) {
  ASSERT_TRUE(manager_->AddTask(Task(24, "http://127.0.0.1:" + std::to_string(server_.port()) + "/a.exe", "a.exe")));
  ASSERT_TRUE(WaitForState(24, 6));
  EXPECT_TRUE(Reported("download_fail code:1", 2));
  EXPECT_FALSE(fs::exists(DownloadFolder() + "/a.exe"));
}

TEST_F(DownloadTaskTest, ADroppedConnectionIsRetriedFromTheStart) {
  ASSERT_TRUE(manager_->AddTask(Task(25, Url("/_test/drop?size=400000&after=150000&times=2&key=k25"), "d.zip")));
  ASSERT_TRUE(WaitForState(25, 0));
  EXPECT_EQ(testsupport::ReadHostFile(DownloadFolder() + "/d.zip"), PatternBytes(400000));
  EXPECT_TRUE(Reported("download_success", 2));

  // Dropped every time: three attempts, then the failure with libcurl's code.
  ASSERT_TRUE(manager_->AddTask(Task(26, Url("/_test/drop?size=400000&after=150000"), "e.zip")));
  ASSERT_TRUE(WaitForState(26, 6));
  EXPECT_TRUE(Reported("download_fail code:18", 4));
  EXPECT_EQ(failed_, (std::vector<int>{26}));
}

TEST_F(DownloadTaskTest, DeletingARunningTaskStopsItAtItsNextProgress) {
  ASSERT_TRUE(manager_->AddTask(Task(27, Url("/_test/drip?size=2000000&chunk=20000&ms=100"), "slow.zip")));
  ASSERT_TRUE(WaitUntil([&] {
    Pump();
    return !progress_.empty() && progress_.back().progress >= 2;
  }));
  EXPECT_FALSE(manager_->AddTask(Task(27, Url("/_test/drip"), "slow.zip")));  // downloading already
  manager_->DeleteTask(27);
  ASSERT_TRUE(WaitUntil([&] { return manager_->ThreadCount() == 0; }));
  Pump();
  EXPECT_EQ(progress_.back().state, 0);
  EXPECT_TRUE(failed_.empty());  // the page was told "idle", nothing more
  EXPECT_TRUE(Reported("download_fail code:42", 2));
  EXPECT_TRUE(manager_->CopyRunningList().empty());
  EXPECT_TRUE(manager_->CopyFinishedList().empty());
  // Percent and speed rose in steps of at least one.
  for (std::size_t i = 1; i < progress_.size(); ++i) {
    if (progress_[i].state == 1 && progress_[i - 1].state == 1) {
      EXPECT_GT(progress_[i].progress, progress_[i - 1].progress);
    }
  }
}

TEST_F(DownloadTaskTest, FiveThreadsAtMostAndWaitingTasksStartInOrder) {
  for (int id = 31; id <= 37; ++id)
    ASSERT_TRUE(manager_->AddTask(Task(id, Url("/_test/drip?size=2000000&chunk=1000&ms=200&n=" + std::to_string(id)),
                                       std::to_string(id) + ".zip")));
  EXPECT_EQ(manager_->ThreadCount(), 5u);
  EXPECT_EQ(manager_->QueuedCount(), 2u);
  ASSERT_TRUE(WaitUntil([&] {
    Pump();
    return States(35) == std::vector<int>{1};
  }));
  EXPECT_TRUE(States(36).empty());
  EXPECT_EQ(counts_.back(), 7);

  // A queued task that is deleted never starts; a running one frees its
  // thread for the earliest waiting task.
  manager_->DeleteTask(37);
  EXPECT_EQ(manager_->QueuedCount(), 1u);
  manager_->DeleteTask(32);
  ASSERT_TRUE(WaitUntil([&] {
    Pump();
    return States(36) == std::vector<int>{1};
  }));
  EXPECT_EQ(manager_->ThreadCount(), 5u);
  EXPECT_EQ(manager_->QueuedCount(), 0u);
  EXPECT_TRUE(States(37).empty());
  EXPECT_EQ(counts_.back(), 5);
}

TEST_F(DownloadTaskTest, DeletingAFinishedEntryDeletesItsFileAndTheListFileFollows) {
  Serve("pkg/f.zip", PatternBytes(1000));
  ASSERT_TRUE(manager_->AddTask(Task(41, Url("/pkg/f.zip"), "f.zip")));
  ASSERT_TRUE(WaitForState(41, 0));
  std::string list = prefix_ / "P/data/ravuzuz/downloadlist.dat";
  EXPECT_EQ(testsupport::ReadHostFile(list), "\xEF\xBB\xBF[{\"fileName\":\"f.zip\",\"softId\":41,\"softName\":\"Program 41\"}]");
  testsupport::WriteHostFile(DownloadFolder() + "/other.zip", "keep");

  manager_->DeleteTask(41);
  EXPECT_FALSE(fs::exists(DownloadFolder() + "/f.zip"));
  EXPECT_TRUE(fs::exists(DownloadFolder() + "/other.zip"));
  EXPECT_EQ(testsupport::ReadHostFile(list), "");
  EXPECT_TRUE(manager_->CopyFinishedList().empty());
}

TEST_F(DownloadTaskTest, TheListFileIsRestoredWithoutNamesThatLeaveTheFolder) {
  testsupport::WriteHostFile(prefix_ / "P/data/ravuzuz/downloadlist.dat",
                             "[{\"fileName\":\"a.exe\",\"softId\":1,\"softName\":\"A\"},"
                             "{\"fileName\":\"..\\\\..\\\\Windows\\\\x.dll\",\"softId\":2,\"softName\":\"B\"},"
                             "{\"fileName\":\"c.msi\",\"softId\":3,\"softName\":\"C\"}]");
  testsupport::WriteHostFile(prefix_ / "Windows/x.dll", "system");
  manager_->LoadTaskList();
  auto finished = manager_->CopyFinishedList();
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(finished[0].softid, 1);
  EXPECT_EQ(finished[1].softid, 3);
  int state = -1, progress = -1;
  EXPECT_TRUE(manager_->FindState(3, state, progress));
  EXPECT_EQ(state, 0);
  EXPECT_FALSE(manager_->FindState(2, state, progress));
  manager_->DeleteTask(2);
  EXPECT_TRUE(fs::exists(prefix_ / "Windows/x.dll"));

  // A state-2 report of a restored program replaces its entry with the new
  // download's name.
  Serve("pkg/a2.zip", PatternBytes(10));
  ASSERT_TRUE(manager_->AddTask(Task(1, Url("/pkg/a2.zip"), "a2.zip")));
  ASSERT_TRUE(WaitForState(1, 0));
  finished = manager_->CopyFinishedList();
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(finished[0].file_name, u"a2.zip");
}

}  // namespace
