#include "platform/os/folder_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/prefix.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class FolderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(prefix_ / "dl");
    fs::create_directories(prefix_ / "elsewhere");
    Write(prefix_ / "elsewhere/target.txt", "outside");
  }
  testsupport::TempPrefix prefix_;
};

TEST_F(FolderFiles, OnlyAPlainFileIsOpenedAndWritten) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;
    os::FolderFileStatus status;
  };
  const std::string target = prefix_ / "elsewhere/target.txt";
  const Case cases[] = {
      {"new.bin", [](const std::string&) {}, os::FolderFileStatus::kOpened},
      {"old.bin", [](const std::string& p) { Write(p, "an older download"); }, os::FolderFileStatus::kOpened},
      {"link.bin", [&](const std::string& p) { fs::create_symlink(target, p); }, os::FolderFileStatus::kRefused},
      {"dangling.bin", [&](const std::string& p) { fs::create_symlink(prefix_ / "elsewhere/new.txt", p); },
       os::FolderFileStatus::kRefused},
      {"hard.bin", [&](const std::string& p) { fs::create_hard_link(target, p); }, os::FolderFileStatus::kRefused},
      {"folder.bin", [](const std::string& p) { fs::create_directory(p); }, os::FolderFileStatus::kRefused},
      {"pipe.bin", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, os::FolderFileStatus::kRefused},
      {"readonly.bin", [](const std::string& p) { Write(p, "kept"); ::chmod(p.c_str(), 0444); },
       os::FolderFileStatus::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string host = prefix_ / "dl/" + c.name;
    c.plant(host);
    const std::u16string path = u"C:\\dl\\" + std::u16string(c.name, c.name + std::strlen(c.name));
    FILE* file = nullptr;
    os::HeldFile held;
    ASSERT_EQ(os::OpenFolderFileForWriting(path, &file, &held), c.status);
    EXPECT_EQ(held.held(), c.status == os::FolderFileStatus::kOpened);
    if (c.status != os::FolderFileStatus::kOpened) continue;
    std::fputs("fresh", file);
    std::fclose(file);
    EXPECT_EQ(Read(host), "fresh");  // created or truncated
    std::uint64_t size = 0;
    os::HeldFile seen;
    EXPECT_EQ(os::InspectFolderFile(path, &size, &seen), os::FolderFileStatus::kOpened);
    EXPECT_EQ(size, 5u);
    EXPECT_TRUE(held.IsAt(path));
    EXPECT_TRUE(seen.IsAt(path));
  }
  EXPECT_EQ(Read(target), "outside");
  EXPECT_FALSE(fs::exists(prefix_ / "elsewhere/new.txt"));
  EXPECT_EQ(Read(prefix_ / "dl/readonly.bin"), "kept");
  EXPECT_EQ(os::InspectFolderFile(u"C:\\dl\\link.bin", nullptr, nullptr), os::FolderFileStatus::kRefused);
  EXPECT_EQ(os::InspectFolderFile(u"C:\\dl\\missing.bin", nullptr, nullptr), os::FolderFileStatus::kMissing);
  EXPECT_EQ(os::InspectFolderFile(u"C:\\nofolder\\a.bin", nullptr, nullptr), os::FolderFileStatus::kMissing);
}

// A new or empty file is written as it is, never truncated: a truncation is
// the mark by which ext4 writes the whole file out at its close. A
// truncation shows in the file's modification time, even where nothing was
// cut.
TEST_F(FolderFiles, AnEmptyFileIsWrittenWithoutATruncation) {
  const std::string host = prefix_ / "dl/empty.bin";
  Write(host, "");
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), past, 0), 0);
  struct stat before;
  ASSERT_EQ(::stat(host.c_str(), &before), 0);
  FILE* file = nullptr;
  os::HeldFile held;
  ASSERT_EQ(os::OpenFolderFileForWriting(u"C:\\dl\\empty.bin", &file, &held), os::FolderFileStatus::kOpened);
  std::fclose(file);
  struct stat after;
  ASSERT_EQ(::stat(host.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST_F(FolderFiles, ANameIsRemovedOnlyWhileItStandsForTheHeldFile) {
  FILE* file = nullptr;
  os::HeldFile written;
  ASSERT_EQ(os::OpenFolderFileForWriting(u"C:\\dl\\a.bin", &file, &written), os::FolderFileStatus::kOpened);
  std::fclose(file);
  // Swapped for a link to a file elsewhere, then for another file (which
  // cannot take the held file's identity): neither is taken for it.
  fs::remove(prefix_ / "dl/a.bin");
  fs::create_symlink(prefix_ / "elsewhere/target.txt", prefix_ / "dl/a.bin");
  EXPECT_FALSE(written.IsAt(u"C:\\dl\\a.bin"));
  EXPECT_FALSE(written.RemoveAt(u"C:\\dl\\a.bin"));
  fs::remove(prefix_ / "dl/a.bin");
  Write(prefix_ / "dl/a.bin", "someone else's");
  EXPECT_FALSE(written.IsAt(u"C:\\dl\\a.bin"));
  EXPECT_FALSE(written.RemoveAt(u"C:\\dl\\a.bin"));
  EXPECT_EQ(Read(prefix_ / "elsewhere/target.txt"), "outside");
  EXPECT_EQ(Read(prefix_ / "dl/a.bin"), "someone else's");

  os::HeldFile current;
  ASSERT_EQ(os::InspectFolderFile(u"C:\\dl\\a.bin", nullptr, &current), os::FolderFileStatus::kOpened);
  EXPECT_TRUE(current.RemoveAt(u"c:\\DL\\A.bin"));  // names match as Windows matches them
  EXPECT_FALSE(fs::exists(prefix_ / "dl/a.bin"));
}

}  // namespace
