#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <functional>

#include "cef/downloads/download_task_mgr.h"
#include "tests/cef/downloads/task_fixture.h"
#include "platform/os/paths.h"
#include "tests/support/child_process.h"
#include "tests/support/connection_count.h"
#include "tests/support/script_files.h"
#include "tests/support/stderr_capture.h"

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
                              Task(1, url, "sub/a.zip"), Task(1, url, ".."), Task(1, url, "C:a.zip"),
                              Task(1, url, "quote\\\" x.exe"), Task(1, url, "CON.exe"), Task(1, url, "lpt3"),
                              Task(1, url, "a.exe."), Task(1, url, "a?.exe"), Task(1, url, "nul.tar.gz"),
                              Task(1, url, "Aux"), Task(1, url, "com9.zip"), Task(1, url, "prn .txt"),
                              Task(1, url, "a|b.exe"), Task(1, url, "a<b>.exe"), Task(1, url, "a*.exe"),
                              Task(1, url, "setup.exe "), Task(1, url, "tab\\u0009.exe")}) {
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

TEST_F(DownloadTaskTest, TheSizeProbeAndItsDownloadShareOneConnection) {
  Serve("pkg/one.zip", PatternBytes(200000));
  ASSERT_TRUE(testsupport::ResetConnectionCount(server_));
  ASSERT_TRUE(manager_->AddTask(Task(22, Url("/pkg/one.zip"), "one.zip")));
  ASSERT_TRUE(WaitForState(22, 0));
  testsupport::ConnectionUse use = testsupport::ConnectionsOf(server_, "/pkg/one.zip");
  EXPECT_EQ(use.requests, 2);  // HEAD, then GET
  EXPECT_EQ(use.connections, 1);
}

TEST_F(DownloadTaskTest, AFileOfAtLeastTheProbedSizeIsUsedAgainButAShortOneIsNot) {
  std::string bytes = PatternBytes(5000);
  Serve("pkg/p.zip", bytes);
  // Complete, and longer than the probed size: both are used as they are.
  for (const std::string& local : {bytes, bytes + "longer"}) {
    testsupport::WriteHostFile(DownloadFolder() + "/p.zip", local);
    ASSERT_TRUE(manager_->AddTask(Task(22, Url("/pkg/p.zip"), "p.zip")));
    ASSERT_TRUE(WaitForState(22, 0));
    EXPECT_EQ(States(22), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(testsupport::ReadHostFile(DownloadFolder() + "/p.zip"), local);
    progress_.clear();
  }
  EXPECT_EQ(ReportMessages(2), (std::vector<std::string>{"", ""}));  // no "download_success"

  // A shorter one is downloaded again.
  testsupport::WriteHostFile(DownloadFolder() + "/p.zip", bytes.substr(0, 4000));
  ASSERT_TRUE(manager_->AddTask(Task(22, Url("/pkg/p.zip"), "p.zip")));
  ASSERT_TRUE(WaitUntil([&] { return ReportMessages().size() == 4; }));
  EXPECT_EQ(ReportMessages(), (std::vector<std::string>{"", "", "", "download_success"}));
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

TEST_F(DownloadTaskTest, ANameInTheFolderThatIsNoPlainFileIsNeitherWrittenThroughNorRun) {
  const std::string outside = prefix_ / "outside";
  // A program elsewhere that leaves a mark when it runs, longer than the
  // package, so that taking it for a complete download would run it.
  testsupport::WriteScript(outside + "/tool.exe", "echo ran > \"$ORLENMARK_PREFIX/ran.txt\"\n# " + std::string(100, 'x'));
  const std::string tool = testsupport::ReadHostFile(outside + "/tool.exe");
  testsupport::WriteHostFile(outside + "/keep.txt", "outside");
  testsupport::WriteHostFile(outside + "/hard.txt", "hard");
  Serve("pkg/s.exe", "#!/bin/sh\nexit 0\n");
  const std::string folder = DownloadFolder();
  fs::create_directories(folder);
  struct Plant {
    int softid;
    std::string name;
    std::function<void(const std::string&)> make;
    std::function<bool(const std::string&)> still_there;
  };
  auto is_link = [](const std::string& p) { return fs::is_symlink(p); };
  const std::vector<Plant> plants = {
      {51, "link.exe", [&](const std::string& p) { fs::create_symlink(outside + "/keep.txt", p); }, is_link},
      {52, "done.exe", [&](const std::string& p) { fs::create_symlink(outside + "/tool.exe", p); }, is_link},
      {53, "dangling.exe", [&](const std::string& p) { fs::create_symlink(outside + "/new.txt", p); }, is_link},
      {54, "hard.exe", [&](const std::string& p) { fs::create_hard_link(outside + "/hard.txt", p); },
       [](const std::string& p) { return fs::hard_link_count(p) == 2; }},
      {55, "folder.exe", [](const std::string& p) { fs::create_directory(p); },
       [](const std::string& p) { return fs::is_directory(p); }},
      {56, "pipe.exe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       [](const std::string& p) { return fs::is_fifo(p); }},
  };
  testsupport::StderrCapture capture;
  for (const Plant& plant : plants) {
    plant.make(folder + "/" + plant.name);
    ASSERT_TRUE(manager_->AddTask(Task(plant.softid, Url("/pkg/s.exe"), plant.name)));
  }
  for (const Plant& plant : plants) EXPECT_TRUE(WaitForState(plant.softid, 6)) << plant.name;
  std::string log = capture.Stop();
  // Refused at the first attempt, as a file error.
  std::vector<std::string> expected(plants.size(), "");
  expected.insert(expected.end(), plants.size(), "download_fail code:23");
  EXPECT_EQ(ReportMessages(2 * plants.size()), expected);
  for (const Plant& plant : plants) EXPECT_TRUE(plant.still_there(folder + "/" + plant.name)) << plant.name;
  EXPECT_EQ(testsupport::ReadHostFile(outside + "/keep.txt"), "outside");
  EXPECT_EQ(testsupport::ReadHostFile(outside + "/hard.txt"), "hard");
  EXPECT_EQ(testsupport::ReadHostFile(outside + "/tool.exe"), tool);
  EXPECT_FALSE(fs::exists(outside + "/new.txt"));
  EXPECT_FALSE(fs::exists(prefix_ / "ran.txt"));
  std::size_t refusals = 0;
  for (std::size_t at = 0; (at = log.find("is a link, a folder or another file that is no plain one", at)) !=
                           std::string::npos;
       ++at)
    ++refusals;
  EXPECT_EQ(refusals, plants.size()) << log;
}

// A program put under the package's name while the package is being written
// is not what this task wrote: it is never run, and the install step reports
// the package as missing.
TEST_F(DownloadTaskTest, AFileSwappedInUnderThePackagesNameIsNeverRun) {
  const std::string folder = DownloadFolder();
  const std::string package = folder + "/swap.exe";
  ASSERT_TRUE(manager_->AddTask(Task(57, Url("/_test/drip?size=200000&chunk=10000&ms=100"), "swap.exe")));
  ASSERT_TRUE(WaitUntil([&] {
    Pump();
    return !progress_.empty() && progress_.back().progress >= 10;
  }));
  testsupport::WriteScript(folder + "/planted.tmp", "echo ran > \"$ORLENMARK_PREFIX/ran.txt\"\n");
  const std::string planted = testsupport::ReadHostFile(folder + "/planted.tmp");
  fs::rename(folder + "/planted.tmp", package);
  ASSERT_TRUE(WaitForState(57, 0));
  EXPECT_EQ(ReportMessages(4), (std::vector<std::string>{"", "download_success", "install_fail",
                                                        "task_pack_file_not_exists"}));
  EXPECT_FALSE(fs::exists(prefix_ / "ran.txt"));
  EXPECT_EQ(testsupport::ReadHostFile(package), planted);
}

// The download folder on a disk that takes only part of the package, each
// in a process of its own (this test run again): a small tmpfs, mounted in a
// user and mount namespace so that nothing outside that process sees the
// mount, where the system gives such namespaces; and a file-size limit
// (RLIMIT_FSIZE), which every system gives, whose writes past it fail as a
// full disk's do. Neither needs root nor leaves anything mounted.
TEST_F(DownloadTaskTest, AFullDiskFailsAtTheFirstAttemptAndLeavesNoFile) {
  constexpr const char* kInner = "OM_TEST_SMALL_DISK";
  const char* inner_way = std::getenv(kInner);
  if (!inner_way) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
        {"fsize", {os::ExecutableHostPath(), filter}}};
    if (testsupport::ChildProcess({"/usr/bin/unshare", "-rm", "/bin/true"}).Wait() == 0)
      runs.push_back({"tmpfs", {"/usr/bin/unshare", "-rm", os::ExecutableHostPath(), filter}});
    else
      std::fprintf(stderr, "no user and mount namespace here (unshare -rm): the small tmpfs is left out\n");
    for (const auto& [way, command] : runs) {
      SCOPED_TRACE(way);
      testsupport::ChildProcess inner(command, {std::string(kInner) + "=" + way});
      std::string output;
      while (auto line = inner.ReadLine(120000)) output += *line + "\n";
      inner.Kill();
      EXPECT_EQ(inner.Wait(), 0) << output;
      EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    }
    return;
  }
  Serve("pkg/big.zip", PatternBytes(2 * 1024 * 1024));
  const std::string folder = DownloadFolder();
  fs::create_directories(folder);
  // The mount is gone before the prefix is removed, whatever the test finds.
  struct Unmount {
    std::string path;
    ~Unmount() {
      if (!path.empty()) ::umount2(path.c_str(), MNT_DETACH);
    }
  } unmount;
  if (std::string(inner_way) == "tmpfs") {
    ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
    unmount.path = folder;
  } else {
    // Past 512 KB a write of this process fails with EFBIG instead of a
    // signal; the catalogue server, started already, keeps no such limit,
    // and the package it serves is written already.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    limit.rlim_cur = 512 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0) << std::strerror(errno);
  }
  testsupport::StderrCapture capture;
  ASSERT_TRUE(manager_->AddTask(Task(61, Url("/pkg/big.zip"), "big.zip")));
  EXPECT_TRUE(WaitForState(61, 6));
  std::string log = capture.Stop();
  EXPECT_EQ(ReportMessages(2), (std::vector<std::string>{"", "download_fail code:23"}));
  EXPECT_EQ(log.find("软件下载失败，重试  softid:61"), std::string::npos) << "attempted again:\n" << log;
  EXPECT_TRUE(fs::is_empty(folder)) << "the partial file stayed";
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
  // The list file follows each change soon, off the thread that made it.
  auto list_becomes = [&](const std::string& bytes) {
    return WaitUntil([&] { return fs::exists(list) && testsupport::ReadHostFile(list) == bytes; });
  };
  EXPECT_TRUE(list_becomes("\xEF\xBB\xBF[{\"fileName\":\"f.zip\",\"softId\":41,\"softName\":\"Program 41\"}]"));
  testsupport::WriteHostFile(DownloadFolder() + "/other.zip", "keep");

  manager_->DeleteTask(41);
  EXPECT_FALSE(fs::exists(DownloadFolder() + "/f.zip"));
  EXPECT_TRUE(fs::exists(DownloadFolder() + "/other.zip"));
  EXPECT_TRUE(list_becomes(""));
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
