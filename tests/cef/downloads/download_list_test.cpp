#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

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

}  // namespace
