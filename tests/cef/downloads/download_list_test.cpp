#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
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
