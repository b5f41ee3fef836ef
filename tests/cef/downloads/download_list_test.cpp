#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <memory>
#include <random>
#include <thread>

#include "cef/downloads/download_messages.h"
#include "cef/downloads/download_task_mgr.h"
#include "foundation/settingsFile.h"
#include "platform/os/text.h"
#include "tests/support/child_process.h"
#include "tests/support/prefix.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/wait_until.h"

namespace {

constexpr const char16_t* kListFile = u"C:\\P\\data\\ravuzuz\\downloadlist.dat";

TEST(DownloadList, SurvivesAKillAtAnyMoment) {
  testsupport::TempPrefix prefix;
  std::string list = prefix / "P/data/ravuzuz/downloadlist.dat";
  std::mt19937 random(12345);
  for (int round = 0; round < 8; ++round) {
    std::filesystem::remove(list);
    {
      testsupport::ChildProcess writer(
          {(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "download_list_writer").string()},
          {"ORLENMARK_PREFIX=" + prefix.host()});
      ASSERT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(list); }));
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(random)));
      writer.Kill();
    }
    // Whatever moment the kill met, the file holds a whole list: the
    // programs 1 to n in order.
    SettingsFile::SetPath(u"C:\\P\\data\\settingdata.ini");
    CDownLoadTaskMgr reader(kListFile);
    reader.LoadTaskList();
    auto finished = reader.CopyFinishedList();
    ASSERT_FALSE(finished.empty()) << "round " << round;
    for (std::size_t i = 0; i < finished.size(); ++i) {
      EXPECT_EQ(finished[i].softid, static_cast<int>(i + 1));
      EXPECT_EQ(finished[i].name, os::Utf8ToUtf16("程序 " + std::to_string(i + 1)));
    }
  }
}

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteHost(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The files of `folder` whose names start with `prefix`.
std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) names.push_back(entry.path().filename().string());
  return names;
}

// A list file the program cannot read is never overwritten: the save at
// exit used to write an empty list over a truncated file that still held a
// whole entry.
TEST(DownloadList, AFileThatCannotBeReadIsMovedAsideAndKept) {
  const std::string entry = "{\"fileName\":\"a.exe\",\"softId\":1,\"softName\":\"A\"}";
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"truncated", "\xEF\xBB\xBF[" + entry + ",{\"fileName\":\"b.e"},
      {"a number", "\xEF\xBB\xBF" "42"},
      {"an object", "\xEF\xBB\xBF{\"list\":[" + entry + "]}"},
      {"not JSON", std::string("\x00\x01garbage", 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempPrefix prefix;
    SettingsFile::SetPath(u"C:\\P\\data\\settingdata.ini");
    const std::string folder = prefix / "P/data/ravuzuz";
    WriteHost(folder + "/downloadlist.dat", c.bytes);
    testsupport::StderrCapture capture;
    {
      CDownLoadTaskMgr manager(kListFile);
      manager.LoadTaskList();
      EXPECT_TRUE(manager.CopyFinishedList().empty());
      manager.SaveTaskList();  // what the exit does
    }
    const std::string log = capture.Stop();
    const auto aside = NamesStartingWith(folder, "downloadlist.dat.unreadable-");
    ASSERT_EQ(aside.size(), 1u) << log;
    EXPECT_EQ(ReadHost(folder + "/" + aside[0]), c.bytes);
    EXPECT_NE(log.find("moved aside as C:\\P\\data\\ravuzuz\\" + aside[0]), std::string::npos) << log;
    // The name carries the UTC time of the move: YYYYMMDDTHHMMSSZ.
    EXPECT_EQ(aside[0].size(), std::string("downloadlist.dat.unreadable-").size() + 16) << aside[0];
  }
}

// Missing and empty files are an empty list, not damage.
TEST(DownloadList, AMissingOrEmptyFileIsAnEmptyListAndStaysWhereItIs) {
  testsupport::TempPrefix prefix;
  SettingsFile::SetPath(u"C:\\P\\data\\settingdata.ini");
  const std::string folder = prefix / "P/data/ravuzuz";
  std::filesystem::create_directories(folder);
  {
    CDownLoadTaskMgr manager(kListFile);
    manager.LoadTaskList();
    EXPECT_TRUE(manager.CopyFinishedList().empty());
  }
  WriteHost(folder + "/downloadlist.dat", "");
  {
    CDownLoadTaskMgr manager(kListFile);
    manager.LoadTaskList();
    EXPECT_TRUE(manager.CopyFinishedList().empty());
  }
  EXPECT_TRUE(NamesStartingWith(folder, "downloadlist.dat.").empty());
  EXPECT_TRUE(std::filesystem::exists(folder + "/downloadlist.dat"));
}

// Loading and saving grew the list one element at a time and copied it at
// every step: a list this long never finished.
TEST(DownloadList, NineHundredThousandEntriesAreRestoredAndSaved) {
  constexpr int kEntries = 900000;
  testsupport::TempPrefix prefix;
  SettingsFile::SetPath(u"C:\\P\\data\\settingdata.ini");
  std::string bytes = "\xEF\xBB\xBF[";
  for (int i = 1; i <= kEntries; ++i) {
    if (i > 1) bytes += ',';
    const std::string id = std::to_string(i);
    bytes += "{\"fileName\":\"p" + id + ".exe\",\"softId\":" + id + ",\"softName\":\"P" + id + "\"}";
  }
  bytes += ']';
  const std::string list = prefix / "P/data/ravuzuz/downloadlist.dat";
  WriteHost(list, bytes);
  {
    CDownLoadTaskMgr manager(kListFile);
    manager.LoadTaskList();
    const auto finished = manager.CopyFinishedList();
    ASSERT_EQ(finished.size(), static_cast<std::size_t>(kEntries));
    EXPECT_EQ(finished.back().softid, kEntries);
    std::filesystem::remove(list);
    ASSERT_TRUE(manager.SaveTaskList());
  }
  EXPECT_EQ(ReadHost(list), bytes);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The list file of the programs 1 to n, as the manager writes it.
std::string ListOf(int n) {
  std::string text = "\xEF\xBB\xBF[";
  for (int softid = 1; softid <= n; ++softid) {
    std::string id = std::to_string(softid);
    text += std::string(softid > 1 ? "," : "") + "{\"fileName\":\"p" + id + ".exe\",\"softId\":" + id +
            ",\"softName\":\"P" + id + "\"}";
  }
  return text + "]";
}

// Finished downloads reported in a burst (the UI thread's progress handler):
// each report answers without a write of its own (a write per report took
// minutes for the burst), the list file ends with the whole list in order,
// and the exit's save writes the newest list at once.
TEST(DownloadList, ABurstOfFinishedDownloadsCostsNoWriteEachAndTheFileEndsWhole) {
  testsupport::TempPrefix prefix;
  std::string list = prefix / "P/data/ravuzuz/downloadlist.dat";
  SettingsFile::SetPath(u"C:\\P\\data\\settingdata.ini");
  constexpr int kPrograms = 3000;
  auto owned = std::make_unique<CDownLoadTaskMgr>(kListFile);
  CDownLoadTaskMgr& manager = *owned;
  auto reported = std::make_shared<std::atomic<int>>(0);
  std::thread ui([&manager, reported] {
    for (int softid = 1; softid <= kPrograms; ++softid) {
      std::string id = std::to_string(softid);
      manager.ListTask(os::Utf8ToUtf16("{\"softid\":" + id + ",\"filename\":\"p" + id + ".exe\",\"softname\":\"P" + id +
                                       "\",\"downurl\":\"https://x/p\"}"));
      manager.UpdateState(BuildProgressJson(softid, 2, 0, u"", u""));
      reported->fetch_add(1);
    }
  });
  if (!testsupport::WaitUntil([&] { return reported->load() == kPrograms; })) {
    // Left to finish on its own: the manager stays for it.
    ui.detach();
    static_cast<void>(owned.release());
    FAIL() << reported->load() << " of " << kPrograms << " reports answered";
  }
  ui.join();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return ReadAll(list) == ListOf(kPrograms); }));
  manager.DeleteTask(kPrograms);
  EXPECT_TRUE(manager.SaveTaskList());
  EXPECT_EQ(ReadAll(list), ListOf(kPrograms - 1));
}

}  // namespace
