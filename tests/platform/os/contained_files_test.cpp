#include "platform/os/contained_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/os/text.h"
#include "tests/support/prefix.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(ContainedPaths, NormalFormAndContainment) {
  struct Case {
    const char16_t* path;
    const char16_t* normal;
  };
  const Case cases[] = {
      {u"C:\\a\\b", u"C:\\a\\b"},          {u"c:/a//b/", u"c:\\a\\b"},       {u"C:\\a\\.\\b\\..\\c", u"C:\\a\\c"},
      {u"C:\\", u"C:\\"},                  {u"C:\\a\\..", u"C:\\"},          {u"C:\\..", u""},
      {u"C:\\a\\..\\..\\b", u""},          {u"relative\\a", u""},            {u"\\\\.\\pipe\\x", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::Utf16ToUtf8(c.path));
    EXPECT_EQ(os::NormalizeAbsolutePath(c.path), c.normal);
  }
  EXPECT_TRUE(os::PathInsideFolder(u"C:\\Data\\App", u"c:\\data\\app"));
  EXPECT_TRUE(os::PathInsideFolder(u"C:\\Data\\App\\", u"C:/Data/App/x/y.txt"));
  EXPECT_FALSE(os::PathInsideFolder(u"C:\\Data\\App", u"C:\\Data\\AppOther\\x"));
  EXPECT_FALSE(os::PathInsideFolder(u"C:\\Data\\App", u"C:\\Data\\App\\..\\Other"));
  EXPECT_FALSE(os::PathInsideFolder(u"C:\\Data\\App", u"Z:\\Data\\App\\x"));
}

class ContainedDelete : public ::testing::Test {
 protected:
  void Write(const std::string& host) {
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream(host) << "x";
  }
  testsupport::TempPrefix prefix_;
  testsupport::TempDir outside_;
};

TEST_F(ContainedDelete, FilesAndTreesInsideTheFolderGo) {
  Write(prefix_ / "Data/App/file.txt");
  Write(prefix_ / "Data/App/Sub/deep/x.bin");
  Write(prefix_ / "Data/Keep.txt");
  using R = os::ContainedDeleteResult;
  EXPECT_EQ(os::DeleteInsideFolder(u"C:\\Data\\App", u"C:\\data\\app\\FILE.TXT"), R::kDeleted);  // names ignore case
  EXPECT_EQ(os::DeleteInsideFolder(u"C:\\Data\\App", u"C:\\Data\\App\\file.txt"), R::kMissing);
  EXPECT_EQ(os::DeleteInsideFolder(u"C:\\Data\\App", u"C:\\Data\\Keep.txt"), R::kRefused);
  EXPECT_EQ(os::DeleteInsideFolder(u"C:\\Data\\App", u"C:\\Data\\App\\..\\Keep.txt"), R::kRefused);
  EXPECT_EQ(os::DeleteInsideFolder(u"C:\\", u"C:\\"), R::kRefused);
  EXPECT_EQ(os::DeleteInsideFolder(u"C:\\Data\\App", u"C:\\Data\\App"), R::kDeleted);
  EXPECT_FALSE(fs::exists(prefix_ / "Data/App"));
  EXPECT_TRUE(fs::exists(prefix_ / "Data/Keep.txt"));
}

TEST_F(ContainedDelete, LinksAreRemovedAsLinksAndNeverFollowed) {
  Write(outside_ / "target/secret.txt");
  fs::create_directories(prefix_ / "Data/App");
  fs::create_directory_symlink(outside_ / "target", prefix_ / "Data/App/folder-link");
  fs::create_symlink(outside_ / "target/secret.txt", prefix_ / "Data/App/file-link");
  fs::create_directory_symlink(outside_ / "target", prefix_ / "Data/Linked");
  using R = os::ContainedDeleteResult;
  // Through a link on the way, or a link where the path was: refused.
  EXPECT_EQ(os::DeleteInsideFolder(u"C:\\Data\\App", u"C:\\Data\\App\\folder-link\\secret.txt"), R::kRefused);
  EXPECT_EQ(os::DeleteInsideFolder(u"C:\\Data\\App", u"C:\\Data\\App\\file-link"), R::kRefused);
  EXPECT_EQ(os::DeleteInsideFolder(u"C:\\Data\\Linked", u"C:\\Data\\Linked"), R::kRefused);
  EXPECT_EQ(os::DeleteInsideFolder(u"C:\\Data\\Linked", u"C:\\Data\\Linked\\secret.txt"), R::kRefused);
  EXPECT_FALSE(os::IsFolderWithoutLinks(u"C:\\Data\\Linked"));
  EXPECT_FALSE(os::IsFolderWithoutLinks(u"C:\\Data\\App\\folder-link"));
  EXPECT_TRUE(os::IsFolderWithoutLinks(u"C:\\Data\\App"));
  // Emptying the folder removes the links themselves.
  EXPECT_EQ(os::DeleteInsideFolder(u"C:\\Data\\App", u"C:\\Data\\App"), R::kDeleted);
  EXPECT_FALSE(fs::exists(prefix_ / "Data/App"));
  EXPECT_TRUE(fs::exists(outside_ / "target/secret.txt"));
}

TEST_F(ContainedDelete, ReadOnlyFilesInsideATreeStayButAReadOnlyTopFileGoes) {
  Write(prefix_ / "Data/App/sub/locked.txt");
  Write(prefix_ / "Data/App/top.txt");
  ::chmod((prefix_ / "Data/App/sub/locked.txt").c_str(), 0444);
  ::chmod((prefix_ / "Data/App/top.txt").c_str(), 0444);
  using R = os::ContainedDeleteResult;
  EXPECT_EQ(os::DeleteInsideFolder(u"C:\\Data\\App", u"C:\\Data\\App\\top.txt"), R::kDeleted);
  EXPECT_EQ(os::DeleteInsideFolder(u"C:\\Data\\App", u"C:\\Data\\App"), R::kPartial);
  EXPECT_TRUE(fs::exists(prefix_ / "Data/App/sub/locked.txt"));
}

TEST_F(ContainedDelete, IdentityChainsNameWhatAPathReaches) {
  Write(prefix_ / "Data/App/file.txt");
  fs::create_directory_symlink(prefix_ / "Data/App", prefix_ / "Data/Link");
  const std::u16string through_z = u"Z:" + os::Utf8ToUtf16(prefix_ / "Data/App");
  const auto chain = os::IdentityChain(u"C:\\Data\\App");
  ASSERT_GE(chain.size(), 3u);  // the folder, Data, the prefix, …, the host's root
  EXPECT_EQ(os::IdentityChain(through_z), chain);
  EXPECT_EQ(os::IdentityChain(u"c:\\data\\.\\x\\..\\APP"), chain);
  EXPECT_EQ(os::IdentityChain(u"C:\\Data\\Link"), chain);  // a link resolved
  EXPECT_EQ(os::IdentityChain(u"C:\\Data\\App\\file.txt")[1], chain[0]);
  EXPECT_EQ(os::IdentityChain(u"Z:\\").size(), 1u);
  EXPECT_TRUE(os::IdentityChain(u"C:\\Data\\Missing").empty());
  EXPECT_TRUE(os::IdentityChain(u"Q:\\Data").empty());
}

}  // namespace
