/*
 * The path helpers are checked in two groups: string functions, compared with literal results, and
 * functions that touch folders and files. The second group works on temporary folders of the host,
 * which the functions see as Windows paths. Tests that depend on the program's own location
 * redirect it through the program_dir setting.
 */
#include "foundation/path_utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "tests/support/prefix.h"

namespace {

using testsupport::TempDir;
using testsupport::TempPrefix;

TEST(PathUtils, PiecesOfPaths) {
  EXPECT_EQ(GetFolderOfPath(u"C:\\a\\b.txt"), u"C:\\a\\");
  EXPECT_EQ(GetFolderOfPath(u"C:/a/b"), u"C:/a/");
  EXPECT_EQ(GetFolderOfPath(u"a\\b/c"), u"a\\");  // the last '\' wins over a later '/'
  EXPECT_EQ(GetFolderOfPath(u"name"), u"");

  EXPECT_EQ(GetFileNameOfPath(u"C:/a\\b/c.txt"), u"c.txt");
  EXPECT_EQ(GetFileNameOfPath(u"c.txt"), u"c.txt");
  // The extension is looked for in the file name only, so the dot in dir.v2 does not count, and a
  // name without a dot is returned whole.
  EXPECT_EQ(GetFileExt(u"C:\\dir.v2\\README"), u"README");
  EXPECT_EQ(GetFileExt(u"C:\\d\\pack.tar.gz"), u"gz");
  EXPECT_EQ(GetFileExt(u"C:/d/setup.exe"), u"exe");
  EXPECT_EQ(GetFileExt(u"name."), u"");

  struct Edit {
    const char16_t* before;
    const char16_t* cut;
    const char16_t* appended;
  };
  // The two edits treat '/' differently. For C:\a/ the cut looks for '\' only and leaves C:, while
  // the append accepts the '/' as a separator and adds nothing. A text without any '\' is cut to
  // nothing.
  const Edit edits[] = {
      {u"C:\\a\\b", u"C:\\a", u"C:\\a\\b\\"},
      {u"C:\\a\\", u"C:\\a", u"C:\\a\\"},
      {u"C:\\a/", u"C:", u"C:\\a/"},
      {u"name", u"", u"name\\"},
      {u"", u"", u"\\"},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(os::Utf16ToUtf8(e.before));
    std::u16string cut = e.before;
    CutAtLastBackslash(cut);
    EXPECT_EQ(cut, e.cut);
    std::u16string appended = e.before;
    AppendBackslash(appended);
    EXPECT_EQ(appended, e.appended);
  }
}

class ProgramFolder : public ::testing::Test {
 protected:
  void UseProgramDir(const std::string& host) { os::OverrideSetting("program_dir", host); }
  // The override outlives the fixture object, so it has to be cleared here.
  void TearDown() override { os::OverrideSetting("program_dir", std::nullopt); }
  TempPrefix prefix_;
};

TEST_F(ProgramFolder, FoldersOfTheProgramFile) {
  TempDir program;
  UseProgramDir(program.path());
  const std::u16string folder = os::WindowsPath(program.path());
  EXPECT_EQ(GetExeDir(), folder + u"\\");
  EXPECT_EQ(GetModuleDir(nullptr), folder + u"\\");
  EXPECT_EQ(GetAppDir(), folder);
  EXPECT_EQ(GetModulePath(), folder + u"\\Orlenmark.exe");

  // The host's root folder appears as drive Z:, which gives the case of a program that lies
  // directly in a drive root.
  UseProgramDir("/");
  EXPECT_EQ(GetExeDir(), u"Z:\\");
  EXPECT_EQ(GetAppDir(), u"Z:\\");  // a drive root keeps its separator
  EXPECT_EQ(GetSystemDir(), u"C:\\Windows\\system32\\");
}

TEST_F(ProgramFolder, ReadUpdateList) {
  TempDir program;
  UseProgramDir(program.path());
  std::u16string json = u"untouched";
  // With no file there, the call fails and leaves the caller's string as it was.
  EXPECT_FALSE(ReadUpdateList(json));
  EXPECT_EQ(json, u"untouched");
  std::filesystem::create_directories(program / "data/ravuzuz");
  // The temporary stream is closed at the end of this statement, so the content is on disk before
  // it is read. The byte order mark and the blanks are gone from the result, which is the compact
  // form of the JSON.
  std::ofstream(program / "data/ravuzuz/updatelist.dat") << "\xEF\xBB\xBF[ {\"softid\" : 7} ]";
  ASSERT_TRUE(ReadUpdateList(json));
  EXPECT_EQ(json, u"[{\"softid\":7}]");
  std::ofstream(program / "data/ravuzuz/updatelist.dat", std::ios::trunc);  // the zero-byte "no update" file
  EXPECT_FALSE(ReadUpdateList(json));
}

TEST(PathUtils, CreateDirectoryTree) {
  TempPrefix prefix;
  EXPECT_TRUE(CreateDirectoryTree(u"C:\\a\\b\\c"));
  EXPECT_TRUE(std::filesystem::is_directory(prefix / "a/b/c"));
  EXPECT_TRUE(CreateDirectoryTree(u"C:\\a\\b\\c"));  // an existing folder counts as made
  EXPECT_TRUE(CreateDirectoryTree(u"C:\\x\\y\\"));
  EXPECT_TRUE(std::filesystem::is_directory(prefix / "x/y"));
  // A plain file where a folder is needed makes the call fail.
  std::ofstream(prefix / "file") << "x";
  EXPECT_FALSE(CreateDirectoryTree(u"C:\\file\\sub"));
  EXPECT_FALSE(CreateDirectoryTree(u"Q:\\a\\b"));
  EXPECT_FALSE(CreateDirectoryTree(u""));
}

}  // namespace
