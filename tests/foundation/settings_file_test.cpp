/*
 * Exercises the INI-backed settings: where the file lies, how it is created, and how switches,
 * numbers and the download path are read and written. Most tests give SettingsFile an explicit
 * path inside a temporary prefix, then change the file through SettingsFile or the profile calls
 * and read it back. The path is state shared by the whole process, so a test must set it before
 * relying on it. The default path is checked in a process of its own for that reason.
 */
#include "foundation/settingsFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/path_utils.h"
#include "platform/os/paths.h"
#include "platform/os/profile.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "tests/support/prefix.h"

namespace {

// Gives an empty string for a path with no host counterpart, so the file checks that use it fail
// instead of throwing.
std::string Host(const std::u16string& windows_path) { return os::HostPath(windows_path).value_or(""); }

std::u16string IniText(const std::u16string& file, const char16_t* key) {
  WCHAR buffer[64] = {};
  GetPrivateProfileStringW(kSettingsSection, key, u"<none>", buffer, 64, file.c_str());
  return buffer;
}

// The path is made once per process, at its first use. The check runs in a
// process started afresh (not forked from this one), so that whatever ran
// before in this process has not made it yet.
TEST(SettingsFile, PathIsTheDataFolderBesideTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The inner block ends before std::exit because exit does not run the destructors of local
  // objects, and the temporary folder would be left behind. The result leaves the child as its
  // exit code; the empty pattern accepts whatever it prints, so the printed path is only there to
  // help when the check fails.
  EXPECT_EXIT(
      {
        bool as_expected = false;
        {
          testsupport::TempDir program;
          os::OverrideSetting("program_dir", program.path());
          std::u16string path = SettingsFile::Path();
          std::fprintf(stderr, "made %s\n", os::Utf16ToUtf8(path).c_str());
          as_expected = path == GetModuleDir(nullptr) + u"data\\settingdata.ini" &&
                        std::filesystem::is_regular_file(program / "data/settingdata.ini") &&
                        SettingsFile::Path() == path;  // made once
          os::OverrideSetting("program_dir", std::nullopt);
        }
        std::exit(as_expected ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

class SettingsFileTest : public ::testing::Test {
 protected:
  testsupport::TempPrefix prefix_;
  const std::u16string file_ = u"C:\\Orlenmark\\data\\settingdata.ini";
};

TEST_F(SettingsFileTest, FirstUseMakesAnEmptyFileAndEverySwitchIsOn) {
  // Shows that the folder is absent beforehand, so SetPath itself must create both the folder and
  // the file.
  ASSERT_FALSE(std::filesystem::exists(prefix_ / "Orlenmark"));
  ASSERT_TRUE(SettingsFile::SetPath(file_));
  EXPECT_EQ(SettingsFile::Path(), file_);
  ASSERT_TRUE(std::filesystem::is_regular_file(Host(file_)));
  EXPECT_EQ(std::filesystem::file_size(Host(file_)), 0u);
  for (const char16_t* key : {kSettingInsertControlPanel, kSettingNotifyRightMenuInIcon, kSettingNotifyNeedUpdate})
    EXPECT_EQ(SettingsFile::ReadSwitch(key), 1u);

  // A file that is there is used as it is.
  ASSERT_TRUE(SettingsFile::WriteNumber(kSettingNotifyNeedUpdate, 0));
  // Setting the same path again must not empty the file: the 0 written above would then read as
  // the default, 1.
  ASSERT_TRUE(SettingsFile::SetPath(file_));
  EXPECT_EQ(SettingsFile::ReadSwitch(kSettingNotifyNeedUpdate), 0u);
}

TEST_F(SettingsFileTest, SwitchesReadAsUnsignedNumbers) {
  ASSERT_TRUE(SettingsFile::SetPath(file_));
  struct Case {
    const char16_t* stored;
    DWORD read;
  };
  // An empty value reads as the default, 1, while text without leading digits reads as 0. "12abc"
  // stops at the first letter and gives 12. The last entry is the largest DWORD, which must not be
  // clamped to a signed range.
  const Case cases[] = {
      {u"0", 0}, {u"1", 1}, {u"7", 7}, {u"", 1}, {u"off", 0}, {u"12abc", 12}, {u"4294967295", 4294967295u},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WritePrivateProfileStringW(kSettingsSection, kSettingNotifyRightMenuInIcon, c.stored, file_.c_str()));
    EXPECT_EQ(SettingsFile::ReadSwitch(kSettingNotifyRightMenuInIcon), c.read)
        << std::string(c.stored, c.stored + std::char_traits<char16_t>::length(c.stored));
  }
  ASSERT_TRUE(SettingsFile::WriteNumber(kSettingNotifyNeedUpdate, 4294967295u));
  // Looks at the stored text itself, since a signed conversion would write "-1" here.
  EXPECT_EQ(IniText(file_, kSettingNotifyNeedUpdate), u"4294967295");
  EXPECT_EQ(SettingsFile::ReadSwitch(kSettingNotifyNeedUpdate), 4294967295u);
}

TEST_F(SettingsFileTest, DownloadPathKeepsTheCallersDefault) {
  ASSERT_TRUE(SettingsFile::SetPath(file_));
  std::u16string path = u"C:\\Users\\me\\AppData\\Local\\ravuzuz\\download\\";
  // The argument is both default and result: with no stored value it stays as passed in. The
  // return value is 1 in either case, so it does not tell whether a path was stored.
  EXPECT_EQ(SettingsFile::GetDownloadPath(path), 1);
  EXPECT_EQ(path, u"C:\\Users\\me\\AppData\\Local\\ravuzuz\\download\\");
  ASSERT_TRUE(WritePrivateProfileStringW(kSettingsSection, kSettingDownloadPath, u"D:\\下载", file_.c_str()));
  EXPECT_EQ(SettingsFile::GetDownloadPath(path), 1);
  EXPECT_EQ(path, u"D:\\下载");
}

TEST_F(SettingsFileTest, AFileThatCannotBeMadeLeavesNoPath) {
  // An ordinary file takes the name that the path below needs for a folder, so creating the
  // folders must fail.
  std::ofstream(prefix_ / "blocker") << "a file where a folder should be";
  EXPECT_FALSE(SettingsFile::SetPath(u"C:\\blocker\\data\\settingdata.ini"));
  EXPECT_EQ(SettingsFile::Path(), u"");
  // Reads give their defaults; writes fail.
  EXPECT_EQ(SettingsFile::ReadSwitch(kSettingNotifyNeedUpdate), 1u);
  EXPECT_FALSE(SettingsFile::WriteNumber(kSettingNotifyNeedUpdate, 0));
  std::u16string path = u"kept";
  SettingsFile::GetDownloadPath(path);
  EXPECT_EQ(path, u"kept");

  // An empty path and a bare file name are both refused, in line with the ERROR_INVALID_PARAMETER
  // status checked in the next test.
  EXPECT_FALSE(SettingsFile::SetPath(u""));
  EXPECT_FALSE(SettingsFile::SetPath(u"settingdata.ini"));
}

TEST_F(SettingsFileTest, CreateEmptyFileWithFoldersStatuses) {
  EXPECT_EQ(CreateEmptyFileWithFolders(u""), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CreateEmptyFileWithFolders(u"settingdata.ini"), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CreateEmptyFileWithFolders(u"C:\\a\\b\\c\\new.ini"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(std::filesystem::is_regular_file(prefix_ / "a/b/c/new.ini"));
  // A file that already exists has its own status, so a caller can tell it from a real failure and
  // use the file as it is.
  EXPECT_EQ(CreateEmptyFileWithFolders(u"C:\\a\\b\\c\\new.ini"), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(CreateEmptyFileWithFolders(u"C:\\top.ini"), static_cast<DWORD>(ERROR_SUCCESS));
  std::ofstream(prefix_ / "file") << "x";
  // Requires only some failure, leaving open which error code a file in the place of a folder
  // produces.
  EXPECT_NE(CreateEmptyFileWithFolders(u"C:\\file\\inner.ini"), static_cast<DWORD>(ERROR_SUCCESS));
}

}  // namespace
