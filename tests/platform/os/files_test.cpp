#include "platform/os/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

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

// A secret is never readable by others, not even as the sibling file that is
// being written: a watcher opens every file created in the folder the moment
// it appears and records its mode, while an old world-readable file is
// replaced several times.
TEST(Files, SecretFileIsOwnerOnlyFromItsFirstByte) {
  testsupport::TempDir dir;
  std::string target = dir.path() + "/key.pem";
  ASSERT_TRUE(os::WriteHostFileAtomically(target, "old"));
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);

  int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);
  std::atomic<int> seen{0}, widest{0};
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    alignas(inotify_event) char buffer[4096];
    while (!done) {
      ssize_t n = ::read(watch, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        auto* event = reinterpret_cast<inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (std::string_view(event->name).substr(0, 7) != "key.pem") continue;
        int fd = ::open((dir.path() + "/" + event->name).c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) == 0) {
          ++seen;
          widest |= static_cast<int>(st.st_mode & 077);
        }
        if (fd >= 0) ::close(fd);
      }
    }
  });
  std::string key(1 << 20, 'k');  // long enough that the watcher meets the sibling
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(os::WriteHostSecretFileAtomically(target, key));
  done = true;
  std::ofstream(dir.path() + "/wake");  // one more event ends the watcher's read
  watcher.join();
  ::close(watch);

  EXPECT_GT(seen.load(), 0);
  EXPECT_EQ(widest.load(), 0) << "a sibling was readable by group or others";
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A writer killed between making its sibling and the rename leaves the
// sibling; only those whose writer has ended are taken away.
TEST(Files, StaleSiblingsOfEndedWritersAreRemovedAndNothingElse) {
  TempPrefix prefix;
  ASSERT_TRUE(os::CreateFolderTree(u"C:\\data"));
  pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  const std::string dead = std::to_string(ended), live = std::to_string(::getpid());
  const std::pair<std::string, bool> names[] = {
      {"a.dat.tmp-" + dead + "-0", true},
      {"Orlenmark.ini.tmp-" + dead + "-17", true},
      {"b.tmp-x.tmp-" + dead + "-2", true},
      {"a.dat.tmp-" + live + "-0", false},  // its writer runs: a write in progress
      {"a.dat.tmp-" + dead, false},
      {".tmp-" + dead + "-0", false},
      {"a.dat.tmp-" + dead + "-0.bak", false},
      {"a.dat.tmp--0", false},
      {"a.dat", false},
  };
  for (const auto& [name, stale] : names) std::ofstream(prefix / ("data/" + name)) << "x";
  std::filesystem::create_directory(prefix / ("data/folder.tmp-" + dead + "-1"));

  EXPECT_EQ(os::RemoveStaleAtomicWriteSiblings(u"C:\\data\\"), 3u);
  for (const auto& [name, stale] : names) EXPECT_EQ(std::filesystem::exists(prefix / ("data/" + name)), !stale) << name;
  EXPECT_TRUE(std::filesystem::is_directory(prefix / ("data/folder.tmp-" + dead + "-1")));
  EXPECT_EQ(os::RemoveStaleAtomicWriteSiblings(u"C:\\missing\\"), 0u);
}

}  // namespace
