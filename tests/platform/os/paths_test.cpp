#include "platform/os/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/os/text.h"
#include "tests/support/prefix.h"

namespace {

using testsupport::TempPrefix;

TEST(Paths, DrivesMapToPrefixAndRoot) {
  TempPrefix prefix;
  struct Case {
    std::u16string windows;
    std::optional<std::string> host;
  } cases[] = {
      {u"C:\\", prefix.host()},
      {u"C:\\Users\\u\\file.txt", prefix / "Users/u/file.txt"},
      {u"c:/Users//u\\\\file.txt", prefix / "Users/u/file.txt"},
      {u"C:\\a\\.\\b\\..\\c", prefix / "a/c"},
      {u"C:\\..\\..\\escape", prefix / "escape"},
      {u"Z:\\tmp\\x", std::string("/tmp/x")},
      {u"Z:\\", std::string("/")},
      {u"D:\\data", std::nullopt},
      {u":\\data", std::nullopt},
      {u"\\\\.\\pipe\\OrlenmarkPipe", std::nullopt},
      {u"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(os::HostPath(c.windows), c.host) << os::Utf16ToUtf8(c.windows);
}

TEST(Paths, ExistingElementsMatchIgnoringCase) {
  TempPrefix prefix;
  std::filesystem::create_directories(prefix / "Program Files/MyApp");
  std::ofstream(prefix / "Program Files/MyApp/App.EXE") << "x";
  EXPECT_EQ(os::HostPath(u"C:\\program files\\MYAPP\\app.exe"), prefix / "Program Files/MyApp/App.EXE");
  // A missing element keeps its spelling, and so does everything after it.
  EXPECT_EQ(os::HostPath(u"C:\\PROGRAM FILES\\New\\Sub"), prefix / "Program Files/New/Sub");
}

TEST(Paths, HostPathsShowUnderTheirDrive) {
  TempPrefix prefix;
  EXPECT_EQ(os::WindowsPath(prefix / "Users/u"), u"C:\\Users\\u");
  EXPECT_EQ(os::WindowsPath(prefix.host()), u"C:\\");
  EXPECT_EQ(os::WindowsPath("/usr//lib/"), u"Z:\\usr\\lib");
  EXPECT_EQ(os::WindowsPath("/"), u"Z:\\");
  // A folder beside the prefix whose name starts the same is not inside it.
  EXPECT_EQ(os::WindowsPath(prefix.host() + "-other/x").substr(0, 3), u"Z:\\");
}

TEST(Paths, RelativePathsUseTheCurrentFolder) {
  TempPrefix prefix;
  std::filesystem::create_directories(prefix / "work");
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(prefix / "work");
  EXPECT_EQ(os::HostPath(u"data\\ravuzuz\\localCache.dat"), prefix / "work/data/ravuzuz/localCache.dat");
  EXPECT_EQ(os::HostPath(u"./Morvast.exe"), prefix / "work/Morvast.exe");
  EXPECT_EQ(os::HostPath(u"\\top"), prefix / "top");
  EXPECT_EQ(os::WindowsPath("rel"), u"C:\\work\\rel");
  std::filesystem::current_path(old);
}

TEST(Paths, TextHelpers) {
  EXPECT_EQ(os::NormalizeSeparators(u"D:\\\\a//b\\"), u"D:\\a\\b\\");
  EXPECT_TRUE(os::IsAbsoluteWindowsPath(u"c:/x"));
  EXPECT_FALSE(os::IsAbsoluteWindowsPath(u"c:x"));
  EXPECT_FALSE(os::IsAbsoluteWindowsPath(u"\\x"));
  EXPECT_EQ(os::FolderOfPath(u"C:\\a\\b.txt"), u"C:\\a\\");
  EXPECT_EQ(os::FolderOfPath(u"b.txt"), u"");
  EXPECT_EQ(os::FileNameOfPath(u"C:\\a/b.txt"), u"b.txt");
  EXPECT_EQ(os::JoinPath(u"C:\\a\\", u"\\ravuzuz\\download\\"), u"C:\\a\\ravuzuz\\download\\");
  EXPECT_EQ(os::JoinPath(u"C:\\a", u"b"), u"C:\\a\\b");
}

TEST(Paths, ExecutableIsFound) {
  std::string exe = os::ExecutableHostPath();
  EXPECT_NE(exe.find("test_os_text_paths"), std::string::npos);
  EXPECT_EQ(os::ExecutableHostDir() + "/test_os_text_paths", exe);
}

}  // namespace
