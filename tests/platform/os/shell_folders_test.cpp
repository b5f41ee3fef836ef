/*
 * Checks that the Windows folder queries, path-string helpers and current-directory calls give
 * Windows-style answers while the real folders sit in a temporary place on the host. The
 * fixture-based tests run as user tester with a freshly reset environment, and some also look at
 * the host folder behind a Windows path. The PathRemoveFileSpecW and PathAppendW tests need no
 * prefix, because they work on character buffers alone. The current-folder tests change the
 * working directory of the whole process, so they save it with getcwd first and return to it with
 * chdir.
 */
#include "platform/os/shell_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/os/current_folder.h"
#include "platform/os/environment.h"
#include "platform/os/files.h"
#include "platform/os/last_error.h"
#include "platform/os/path_library.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "tests/platform/os/tester_prefix.h"
#include "tests/support/prefix.h"

namespace {

// stat follows symbolic links, so a link to a folder counts as a folder; a missing path gives
// false.
bool IsHostFolder(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

using ShellFoldersTest = TesterPrefixTest;

TEST_F(ShellFoldersTest, SpecialFoldersExistInTheNewPrefix) {
  const std::pair<int, std::u16string> cases[] = {
      {CSIDL_LOCAL_APPDATA, u"C:\\Users\\tester\\AppData\\Local"},
      {CSIDL_COMMON_PROGRAMS, u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
      {CSIDL_ALTSTARTUP,
       u"C:\\Users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
      {CSIDL_DESKTOP, u"C:\\Users\\tester\\Desktop"},
  };
  for (const auto& [csidl, expected] : cases) {
    WCHAR path[MAX_PATH];
    // FALSE asks the call not to create the folder, so the IsFolder check below shows that it was
    // already there.
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE));
    EXPECT_EQ(std::u16string(path), expected);
    EXPECT_TRUE(os::IsFolder(path)) << os::Utf16ToUtf8(expected);
  }
  // The folders of the prefix's first use, as host folders.
  for (const char* host : {"Windows/System32", "Program Files", "Program Files (x86)",
                           "ProgramData/Microsoft/Windows/Start Menu/Programs",
                           "Users/tester/AppData/Local/Temp", "Users/tester/AppData/Roaming"})
    EXPECT_TRUE(IsHostFolder(prefix_ / host)) << host;
  WCHAR path[MAX_PATH];
  // An identifier the call does not know fails even with the create flag set.
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, 0x7E, TRUE));
}

TEST_F(ShellFoldersTest, CreateMakesAMissingFolder) {
  WCHAR path[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_LOCAL_APPDATA, FALSE));
  // Deleting the folder on the host gives the TRUE in the next call something to do: the folder
  // must come back, not just its path.
  std::filesystem::remove_all(prefix_ / "Users/tester/AppData/Local");
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_LOCAL_APPDATA, TRUE));
  EXPECT_TRUE(IsHostFolder(prefix_ / "Users/tester/AppData/Local"));
  // The download-folder rule builds on it.
  ASSERT_TRUE(PathAppendW(path, u"ravuzuz\\download\\"));
  EXPECT_EQ(std::u16string(path), u"C:\\Users\\tester\\AppData\\Local\\ravuzuz\\download\\");
}

TEST_F(ShellFoldersTest, TempAndSystemFolders) {
  WCHAR buffer[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, buffer);
  EXPECT_EQ(std::u16string(buffer, n), u"C:\\Users\\tester\\AppData\\Local\\Temp\\");
  // With too small a buffer the result is the size needed including the null, one more than the
  // length returned on success.
  EXPECT_EQ(GetTempPathW(5, buffer), n + 1);
  // TMP is looked up before TEMP, so it must go before the TEMP value can show. The result gains
  // the trailing backslash that the variable lacks.
  SetEnvironmentVariableW(u"TMP", nullptr);
  SetEnvironmentVariableW(u"TEMP", u"C:\\T");
  n = GetTempPathW(MAX_PATH, buffer);
  EXPECT_EQ(std::u16string(buffer, n), u"C:\\T\\");
  n = GetSystemDirectoryW(buffer, MAX_PATH);
  EXPECT_EQ(std::u16string(buffer, n), u"C:\\Windows\\system32");
  std::u16string kernel = std::u16string(buffer, n) + u"\\ntoskrnl.exe";
  EXPECT_EQ(kernel, u"C:\\Windows\\system32\\ntoskrnl.exe");
}

TEST(PathLibrary, RemoveFileSpec) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"C:\\a\\b.exe", u"C:\\a"}, {u"C:\\b.exe", u"C:\\"}, {u"C:\\", u"C:\\"},
      {u"C:\\a\\", u"C:\\a"},     {u"b.exe", u""},          {u"\\b", u"\\"},
      {u"Z:\\home\\u\\bin\\Orlenmark.exe", u"Z:\\home\\u\\bin"},
  };
  for (const auto& [in, out] : cases) {
    std::u16string buffer = in;
    // The call edits the characters in place and needs a null to stop at. The string's own size
    // does not shrink, so the result is read through c_str().
    buffer.push_back(0);
    PathRemoveFileSpecW(buffer.data());
    EXPECT_EQ(std::u16string(buffer.c_str()), out) << os::Utf16ToUtf8(in);
  }
}

TEST(PathLibrary, AppendJoinsWithOneSeparatorAndRefusesLongResults) {
  const std::tuple<std::u16string, std::u16string, std::u16string> cases[] = {
      {u"C:\\a", u"b", u"C:\\a\\b"},
      {u"C:\\a\\", u"\\b\\", u"C:\\a\\b\\"},
      {u"D:\\", u"ravuzuz\\download\\", u"D:\\ravuzuz\\download\\"},
      {u"", u"b", u"b"},
  };
  for (const auto& [head, tail, out] : cases) {
    // The zeroed array supplies the terminating null, which std::copy does not bring along.
    WCHAR buffer[MAX_PATH] = {};
    std::copy(head.begin(), head.end(), buffer);
    EXPECT_TRUE(PathAppendW(buffer, tail.c_str()));
    EXPECT_EQ(std::u16string(buffer), out);
  }
  WCHAR buffer[MAX_PATH] = {};
  // The head has 253 characters; a separator and ten more would make 264, past the 260 of
  // MAX_PATH. The refused call must leave the head unchanged.
  std::u16string head = u"C:\\" + std::u16string(250, u'a');
  std::copy(head.begin(), head.end(), buffer);
  EXPECT_FALSE(PathAppendW(buffer, u"bbbbbbbbbb"));
  EXPECT_EQ(std::u16string(buffer), head);
}

TEST(PathLibrary, FileExistsIgnoresCase) {
  testsupport::TempPrefix prefix;
  ASSERT_TRUE(os::CreateFolderTree(u"C:\\Data\\Sub"));
  ASSERT_TRUE(os::WriteFileAtomically(u"C:\\Data\\File.TXT", "x"));
  EXPECT_TRUE(PathFileExistsW(u"c:\\data\\file.txt"));
  EXPECT_TRUE(PathFileExistsW(u"C:\\DATA\\SUB\\"));
  EXPECT_FALSE(PathFileExistsW(u"C:\\Data\\none"));
  EXPECT_FALSE(PathFileExistsW(u"Q:\\Data"));
}

// Relative paths resolve against the current folder, which is the host's.
TEST(CurrentFolder, RelativePathsUseIt) {
  testsupport::TempPrefix prefix;
  char saved[4096];
  ASSERT_NE(::getcwd(saved, sizeof(saved)), nullptr);
  ASSERT_TRUE(os::CreateFolderTree(u"C:\\work\\data\\ravuzuz"));
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Work"));
  WCHAR buffer[MAX_PATH];
  DWORD n = GetCurrentDirectoryW(MAX_PATH, buffer);
  // The folder was set as Work but reads back as work, the spelling it was created with.
  EXPECT_EQ(std::u16string(buffer, n), u"C:\\work");
  EXPECT_EQ(GetCurrentDirectoryW(3, buffer), n + 1);
  ASSERT_TRUE(os::WriteFileAtomically(u"data\\ravuzuz\\localCache.dat", "{}"));
  EXPECT_TRUE(IsHostFolder(prefix / "work/data/ravuzuz"));
  EXPECT_TRUE(PathFileExistsW(u"C:\\work\\data\\ravuzuz\\localCache.dat"));
  EXPECT_TRUE(PathFileExistsW(u".\\DATA\\ravuzuz\\localcache.dat"));
  EXPECT_TRUE(PathFileExistsW(u"data/../data/ravuzuz/localCache.dat"));
  // The bare name is looked up in C:\work, so it is found only after the file has been written
  // there.
  EXPECT_FALSE(PathFileExistsW(u"MsiExec.exe"));
  ASSERT_TRUE(os::WriteFileAtomically(u"C:\\work\\MsiExec.exe", "x"));
  EXPECT_TRUE(PathFileExistsW(u"msiexec.exe"));
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\nowhere"));
  ASSERT_EQ(::chdir(saved), 0);
}

}  // namespace

namespace {

// getcwd gives the real path; a prefix set through a link still shows as C:.
TEST(CurrentFolder, PrefixThroughALinkIsStillDriveC) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "real/work");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  // The setting names the link while getcwd will report a path below real, so comparing the two as
  // plain text would not find the prefix.
  os::OverrideSetting("prefix", dir / "link");
  char saved[4096];
  ASSERT_NE(::getcwd(saved, sizeof(saved)), nullptr);
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\work"));
  WCHAR buffer[MAX_PATH];
  DWORD n = GetCurrentDirectoryW(MAX_PATH, buffer);
  // The answer is already in the buffer, so the process-wide directory and setting go back before
  // it is checked.
  ASSERT_EQ(::chdir(saved), 0);
  os::OverrideSetting("prefix", std::nullopt);
  EXPECT_EQ(std::u16string(buffer, n), u"C:\\work");
}

}  // namespace
