#include "platform/os/crt_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/fileapi.h"
#include "platform/os/files.h"
#include "platform/os/text.h"
#include "tests/platform/os/host_bytes.h"
#include "tests/support/prefix.h"

namespace {

using testsupport::TempPrefix;

// The residue cleaner's folder deletion walks with _findfirst: it skips the
// first entry unseen and ".." by name, so "." must come first.
TEST(CrtFiles, FindFirstListsDotsFirstWithFolderAndLinkAttributes) {
  TempPrefix prefix;
  ASSERT_TRUE(os::CreateFolderTree(u"C:\\left\\sub"));
  WriteBytes(prefix / "left/!first.txt", "x");
  std::filesystem::create_directory_symlink(prefix / "left/sub", prefix / "left/link");
  wincrt::_finddata_t data;
  std::intptr_t find = wincrt::_findfirst("C:/left/*", &data);
  ASSERT_NE(find, -1);
  std::vector<std::string> names;
  std::vector<unsigned> attributes;
  do {
    names.push_back(data.name);
    attributes.push_back(data.attrib);
  } while (wincrt::_findnext(find, &data) == 0);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(wincrt::_findclose(find), 0);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "!first.txt", "link", "sub"}));
  EXPECT_TRUE(attributes[0] & _A_SUBDIR);
  EXPECT_EQ(attributes[2] & _A_SUBDIR, 0u);
  EXPECT_EQ(attributes[3], static_cast<unsigned>(_A_SUBDIR | FILE_ATTRIBUTE_REPARSE_POINT));
  EXPECT_EQ(attributes[4], static_cast<unsigned>(_A_SUBDIR));
  EXPECT_EQ(wincrt::_findfirst("C:/nothere/*", &data), -1);
}

TEST(CrtFiles, RemoveAndRmdirKeepWindowsRules) {
  TempPrefix prefix;
  ASSERT_TRUE(os::CreateFolderTree(u"C:\\left\\target\\inner"));
  WriteBytes(prefix / "left/ro.dat", "x");
  ASSERT_TRUE(SetFileAttributesA("C:\\left\\ro.dat", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(wincrt::remove("C:/left/ro.dat"), -1);
  EXPECT_EQ(errno, EACCES);
  ASSERT_TRUE(SetFileAttributesA("C:/left/ro.dat", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(wincrt::remove("C:/left/ro.dat"), 0);
  EXPECT_EQ(wincrt::remove("C:/left/target"), -1);  // a folder
  EXPECT_EQ(wincrt::_rmdir("C:/left/target"), -1);  // not empty
  std::filesystem::create_directory_symlink(prefix / "left/target", prefix / "left/link");
  EXPECT_EQ(wincrt::_rmdir("C:/left/link"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(prefix / "left/target/inner"));
  EXPECT_EQ(wincrt::_rmdir("C:/left/target/inner/"), 0);
}

TEST(CrtFiles, StatAcceptsATrailingSeparator) {
  TempPrefix prefix;
  ASSERT_TRUE(os::CreateFolderTree(u"C:\\Users\\x\\AppData\\Roaming\\Tool"));
  WriteBytes(prefix / "Users/x/AppData/Roaming/Tool/a.cfg", "12345");
  struct wincrt::_stat st;
  ASSERT_EQ(wincrt::_stat("C:/Users/x/AppData/Roaming/tool/", &st), 0);
  EXPECT_TRUE(st.st_mode & _S_IFDIR);
  ASSERT_EQ(wincrt::_stat("c:/users/x/appdata/roaming/TOOL/A.CFG", &st), 0);
  EXPECT_TRUE(st.st_mode & _S_IFREG);
  EXPECT_EQ(st.st_size, 5);
  EXPECT_GT(st.st_mtime, 0);
  EXPECT_EQ(wincrt::_stat("C:/Users/x/none", &st), -1);
}

TEST(CrtFiles, StreamsOnWideAndAnsiPaths) {
  TempPrefix prefix;
  ASSERT_TRUE(os::CreateFolderTree(u"C:\\下载"));
  // The download sink: created or emptied at open.
  FILE* out = wincrt::_wfopen(u"C:\\下载\\包.exe", u"wb");
  ASSERT_NE(out, nullptr);
  fwrite("abc", 1, 3, out);
  fclose(out);
  out = wincrt::_wfopen(u"C:\\下载\\包.exe", u"wb");
  ASSERT_NE(out, nullptr);
  fwrite("z", 1, 1, out);
  fclose(out);
  // The picture-size reader: an ANSI path in the system code page.
  std::string ansi = os::Utf16ToAnsi(u"C:\\下载\\包.exe");
  FILE* in = wincrt::fopen(ansi.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  char buffer[8];
  EXPECT_EQ(fread(buffer, 1, sizeof(buffer), in), 1u);
  fclose(in);
  // A name outside the code page cannot be reached through ANSI.
  ASSERT_TRUE(os::WriteFileAtomically(u"C:\\下载\\\U0001F600.png", "p"));
  EXPECT_EQ(wincrt::fopen(os::Utf16ToAnsi(u"C:\\下载\\\U0001F600.png").c_str(), "rb"), nullptr);
  EXPECT_EQ(wincrt::_wfopen(u"C:\\nowhere\\x", u"wb"), nullptr);
  ASSERT_TRUE(SetFileAttributesW(u"C:\\下载\\包.exe", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(wincrt::_wfopen(u"C:\\下载\\包.exe", u"wb"), nullptr);
  EXPECT_EQ(errno, EACCES);

  wincrt::ifstream torrent(u"c:\\下载\\包.EXE");
  ASSERT_TRUE(torrent.is_open());
  std::string content((std::istreambuf_iterator<char>(torrent)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "z");
  wincrt::ofstream icon(u"C:\\下载\\icon.png");
  ASSERT_TRUE(icon.is_open());
  icon << "png";
  icon.close();
  EXPECT_EQ(std::filesystem::file_size(prefix / "下载/icon.png"), 3u);
}

}  // namespace
