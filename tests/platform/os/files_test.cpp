#include "platform/os/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/os/last_error.h"
#include "tests/support/prefix.h"

namespace {

using testsupport::TempPrefix;

TEST(Files, AtomicWriteReplacesAndLeavesNoSibling) {
  TempPrefix prefix;
  ASSERT_TRUE(os::CreateFolderTree(u"C:\\data\\ravuzuz"));
  ASSERT_TRUE(os::WriteFileAtomically(u"C:\\data\\ravuzuz\\a.dat", "first"));
  ASSERT_TRUE(os::WriteFileAtomically(u"C:\\DATA\\ravuzuz\\a.dat", "second"));
  std::string bytes;
  ASSERT_TRUE(os::ReadWholeFile(u"c:\\data\\RAVUZUZ\\A.DAT", bytes));
  EXPECT_EQ(bytes, "second");
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(prefix / "data/ravuzuz")) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(Files, FailuresReportWindowsErrors) {
  TempPrefix prefix;
  std::string bytes;
  EXPECT_FALSE(os::ReadWholeFile(u"C:\\missing.txt", bytes));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(os::WriteFileAtomically(u"C:\\no\\such\\folder\\f.txt", "x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(os::WriteFileAtomically(u"Q:\\f.txt", "x"));
  EXPECT_FALSE(os::CreateFolder(u"C:\\a\\b"));  // parent missing
  EXPECT_TRUE(os::CreateFolder(u"C:\\a"));
  EXPECT_TRUE(os::CreateFolder(u"C:\\A\\"));    // exists, any case
  EXPECT_TRUE(os::IsFolder(u"C:\\a"));
  EXPECT_TRUE(os::PathExists(u"C:\\a"));
  EXPECT_FALSE(os::PathExists(u"C:\\b"));
}

}  // namespace
