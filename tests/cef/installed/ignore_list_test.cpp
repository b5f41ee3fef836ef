#include "cef/installed/ignore_update_config.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <atomic>
#include <string>
#include <thread>

#include "foundation/PvJsonEx.h"
#include "platform/os/file_checks.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

class IgnoreListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::OverrideSetting("program_dir", program_.path());
    list_->ResetForTesting();
    list_->FilePath();
  }
  void TearDown() override {
    list_->ResetForTesting();
    os::OverrideSetting("program_dir", std::nullopt);
  }

  std::u16string StoredPath() const {
    return os::WindowsPath(program_.path()) + u"\\data\\ravuzuz\\userignorelist.dat";
  }
  // Read as another program would: through the program's own file calls the
  // test's polling read would hold the file open against the list's writer,
  // which then (rightly) fails with a sharing violation.
  std::string Stored() const {
    std::ifstream in(program_.path() + "/data/ravuzuz/userignorelist.dat", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  void Store(const std::string& json) {
    ASSERT_TRUE(os::CreateFolderTree(os::WindowsPath(program_.path()) + u"\\data\\ravuzuz"));
    ASSERT_TRUE(os::WriteFileAtomically(StoredPath(), json));
  }
  // The writer thread stores the list soon after a change.
  bool StoredBecomes(const std::string& bytes) const {
    return testsupport::WaitUntil([&] { return os::PathExists(StoredPath()) && Stored() == bytes; });
  }
  std::u16string Json() {
    std::u16string json;
    list_->ToJson(json);
    return json;
  }

  testsupport::TempDir program_;
  CIgnoreUpdateConfig* list_ = CIgnoreUpdateConfig::GetInstance();
};

TEST_F(IgnoreListTest, OneEntryPerProgramUpdatedInPlace) {
  list_->Load();
  EXPECT_TRUE(list_->SetIgnore(u"123", u"2.0", 0));
  EXPECT_TRUE(list_->SetIgnore(u"456", u"1.0", 0));
  EXPECT_TRUE(list_->SetIgnore(u"123", u"2.0", 0));
  EXPECT_EQ(Json(), uR"({"softList":[{"allver":0,"softid":"123","version":"2.0"},{"allver":0,"softid":"456","version":"1.0"}]})");
  // A version in other letters keeps the stored spelling; allver changes.
  EXPECT_TRUE(list_->SetIgnore(u"456", u"1.0", 1));
  EXPECT_TRUE(list_->SetIgnore(u"123", u"2.0-BETA", 0));
  EXPECT_TRUE(list_->SetIgnore(u"123", u"2.0-beta", 0));
  EXPECT_EQ(Json(), uR"({"softList":[{"allver":0,"softid":"123","version":"2.0-BETA"},{"allver":1,"softid":"456","version":"1.0"}]})");
  EXPECT_TRUE(list_->IsIgnored(u"123", u"2.0-Beta"));
  EXPECT_FALSE(list_->IsIgnored(u"123", u"2.1"));
  EXPECT_TRUE(list_->IsIgnored(u"456", u"9.9"));
}

TEST_F(IgnoreListTest, RefusesWhatNamesNothing) {
  list_->Load();
  EXPECT_FALSE(list_->SetIgnore(u"", u"1.0", 1));
  EXPECT_FALSE(list_->SetIgnore(u"123", u"", 0));
  EXPECT_TRUE(list_->SetIgnore(u"123", u"", 1));
  EXPECT_EQ(list_->Entries().size(), 1u);
  list_->RemoveIgnore(u"");
  list_->RemoveIgnore(u"999");
  EXPECT_EQ(list_->Entries().size(), 1u);
}

TEST_F(IgnoreListTest, LoadKeepsOneEntryPerProgramAndDropsEmptyOnes) {
  Store("\xEF\xBB\xBF" R"({"softList":[{"softid":"1","version":"","allver":0},{"softid":"2","version":"","allver":1},)"
        R"({"softid":"3","version":"3.0","allver":0},{"softid":"3","version":"4.0","allver":1},{"softid":7,"version":"1"}]})");
  // A choice the page made before the load stands.
  ASSERT_TRUE(list_->SetIgnore(u"2", u"5.0", 0));
  list_->Load();
  std::vector<IgnoreEntry> entries = list_->Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].softid, u"2");
  EXPECT_EQ(entries[0].version, u"5.0");
  EXPECT_EQ(entries[1].softid, u"3");
  EXPECT_EQ(entries[1].version, u"3.0");
  EXPECT_EQ(entries[2].softid, u"");  // a number is no softid text
  // The load stores the merged list.
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] { return Stored().find(R"({"allver":0,"softid":"2","version":"5.0"})") != std::string::npos; }));
  list_->RemoveIgnore(u"3");
  EXPECT_FALSE(list_->IsIgnored(u"3", u"3.0"));
}

TEST_F(IgnoreListTest, NothingIsWrittenBeforeTheStoredListIsLoaded) {
  Store("\xEF\xBB\xBF" R"({"softList":[{"allver":1,"softid":"9","version":""}]})");
  std::string before = Stored();
  ASSERT_TRUE(list_->SetIgnore(u"5", u"1.0", 0));
  list_->RemoveIgnore(u"5");
  EXPECT_EQ(Stored(), before);
  list_->Load();
  EXPECT_TRUE(list_->IsIgnored(u"9", u"2.0"));
}

TEST_F(IgnoreListTest, EveryChangeIsStoredAndAnEmptyListIsAnEmptyFile) {
  list_->Load();
  ASSERT_TRUE(list_->SetIgnore(u"1001", u"3.2.1", 0));
  EXPECT_TRUE(StoredBecomes("\xEF\xBB\xBF" R"({"softList":[{"allver":0,"softid":"1001","version":"3.2.1"}]})"));
  list_->RemoveIgnore(u"1001");
  EXPECT_TRUE(StoredBecomes(""));
  // The next start reads the empty file as an empty list.
  list_->ResetForTesting();
  list_->FilePath();
  list_->Load();
  EXPECT_TRUE(list_->Entries().empty());
  ASSERT_TRUE(list_->SetIgnore(u"1002", u"6.1.0", 1));
  EXPECT_EQ(list_->Save(), 1);
  EXPECT_TRUE(list_->Entries().empty());
  // After the exit's save nothing overwrites the stored list.
  list_->SetIgnore(u"1003", u"1", 1);
  EXPECT_EQ(Stored(), "\xEF\xBB\xBF" R"({"softList":[{"allver":1,"softid":"1002","version":"6.1.0"}]})");
}

TEST_F(IgnoreListTest, AKilledRunKeepsTheChoicesMadeBeforeTheKill) {
  list_->Load();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // No exit runs: what the writer stored before the kill is what stays.
    list_->SetIgnore(u"1004", u"8.0.3", 0);
    list_->SetIgnore(u"1005", u"", 1);
    StoredBecomes("\xEF\xBB\xBF" R"({"softList":[{"allver":0,"softid":"1004","version":"8.0.3"},)"
                  R"({"allver":1,"softid":"1005","version":""}]})");
    kill(getpid(), SIGKILL);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  list_->ResetForTesting();
  list_->FilePath();
  list_->Load();
  EXPECT_TRUE(list_->IsIgnored(u"1004", u"8.0.3"));
  EXPECT_TRUE(list_->IsIgnored(u"1005", u"12.0.0"));
}

// Every change is stored at once, so a file that cannot be read was lost at
// the first choice the page made (or emptied at exit).
TEST_F(IgnoreListTest, AFileThatCannotBeReadIsMovedAsideAndKept) {
  const std::string entry = R"({"allver":1,"softid":"9","version":""})";
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"truncated", "\xEF\xBB\xBF" R"({"softList":[)" + entry + R"(,{"allver":0,"so)"},
      {"an array", "\xEF\xBB\xBF[" + entry + "]"},
      {"a number", "\xEF\xBB\xBF" "7"},
      {"no list", "\xEF\xBB\xBF" R"({"softList":"x"})"},
  };
  const std::string folder = program_ / "data/ravuzuz";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder);
    Store(c.bytes);
    list_->ResetForTesting();
    list_->FilePath();
    testsupport::StderrCapture capture;
    list_->Load();
    EXPECT_TRUE(list_->Entries().empty());
    ASSERT_TRUE(list_->SetIgnore(u"1001", u"3.2.1", 0));
    EXPECT_EQ(list_->Save(), 1);
    const std::string log = capture.Stop();
    std::vector<std::string> aside;
    for (const auto& file : std::filesystem::directory_iterator(folder))
      if (file.path().filename().string().rfind("userignorelist.dat.unreadable-", 0) == 0)
        aside.push_back(file.path().filename().string());
    ASSERT_EQ(aside.size(), 1u) << log;
    std::ifstream in(folder + "/" + aside[0], std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), c.bytes);
    EXPECT_NE(log.find("moved aside as " + os::Utf16ToUtf8(StoredPath()) + aside[0].substr(18)), std::string::npos)
        << log;
    EXPECT_EQ(Stored(), "\xEF\xBB\xBF" R"({"softList":[{"allver":0,"softid":"1001","version":"3.2.1"}]})");
  }
}

// One entry per program was kept by searching the whole list for each
// entry read: a list this long never finished loading.
TEST_F(IgnoreListTest, NineHundredThousandEntriesAreLoadedAndSaved) {
  constexpr int kEntries = 900000;
  std::string bytes = "\xEF\xBB\xBF{\"softList\":[";
  for (int i = 1; i <= kEntries; ++i) {
    if (i > 1) bytes += ',';
    bytes += "{\"allver\":0,\"softid\":\"" + std::to_string(i) + "\",\"version\":\"1.0\"}";
  }
  bytes += "]}";
  Store(bytes);
  list_->Load();
  std::vector<IgnoreEntry> entries = list_->Entries();
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kEntries));
  EXPECT_EQ(entries.back().softid, u"900000");
  ASSERT_TRUE(os::WriteFileAtomically(StoredPath(), {}));
  EXPECT_EQ(list_->Save(), 1);
  EXPECT_EQ(Stored(), bytes);
}

TEST_F(IgnoreListTest, ChangesInALoopAnswerFromMemoryAndTheFileEndsWithTheLast) {
  list_->Load();
  // A page calling "SetIgnoreSoft" in a loop: each call answers at once (a
  // write per call took ~40 ms, minutes for the loop), the list answers
  // meanwhile, and the file ends with the last state.
  constexpr int kCalls = 10000;
  std::atomic<int> made{0};
  std::thread page([&] {
    for (int i = 0; i < kCalls; ++i) {
      list_->SetIgnore(u"7" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)), os::Utf8ToUtf16(std::to_string(i)),
                       0);
      made.fetch_add(1);
    }
  });
  std::u16string seen;
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    list_->ToJson(seen);
    return made.load() == kCalls;
  }));
  if (made.load() != kCalls) page.detach(); else page.join();
  std::string last = "\xEF\xBB\xBF{\"softList\":[";
  for (int d = 0; d < 10; ++d)
    last += std::string(d ? "," : "") + "{\"allver\":0,\"softid\":\"7" + std::to_string(d) + "\",\"version\":\"" +
            std::to_string(kCalls - 10 + d) + "\"}";
  last += "]}";
  EXPECT_TRUE(StoredBecomes(last));
  EXPECT_EQ(list_->Save(), 1);
  EXPECT_EQ(Stored(), last);
}

TEST_F(IgnoreListTest, TheExitWritesTheLastChangeAtOnce) {
  list_->Load();
  ASSERT_TRUE(list_->SetIgnore(u"1", u"1.0", 0));
  ASSERT_TRUE(list_->SetIgnore(u"1", u"2.0", 0));
  // No wait for the writer: the exit's save writes the newest list itself.
  EXPECT_EQ(list_->Save(), 1);
  EXPECT_EQ(Stored(), "\xEF\xBB\xBF" R"({"softList":[{"allver":0,"softid":"1","version":"2.0"}]})");
}

}  // namespace
