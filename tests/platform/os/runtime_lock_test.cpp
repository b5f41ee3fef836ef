/*
 * Checks that a named lock has one holder at a time and that it is refused outright when its file
 * or folder can't be relied on. The fixture points the "runtime_dir" setting at a folder inside a
 * temporary directory, so it must be set up before a lock is taken.
 */
#include "platform/os/runtime_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/last_error.h"
#include "platform/os/settings.h"
#include "tests/support/temp_dir.h"

namespace {

using Result = os::RuntimeLock::Result;

class RuntimeLockTest : public ::testing::Test {
 protected:
  // The folder is named here but not made: the first test takes its lock without creating it.
  RuntimeLockTest() { os::OverrideSetting("runtime_dir", run()); }
  ~RuntimeLockTest() override { os::OverrideSetting("runtime_dir", std::nullopt); }
  std::string run() const { return dir_.path() + "/run"; }

  testsupport::TempDir dir_;
};

TEST_F(RuntimeLockTest, OneHolderAtATimeAndFreedWithIt) {
  {
    os::RuntimeLock first("Orlenmark.lock");
    ASSERT_EQ(first.TryTake(), Result::kTaken);
    // Both locks live in this process, so exclusion has to work between objects and not just
    // between processes.
    os::RuntimeLock second("Orlenmark.lock");
    EXPECT_EQ(second.TryTake(), Result::kHeld);
    EXPECT_FALSE(second.held());
    // A bounded wait gives up while the holder keeps it.
    EXPECT_EQ(second.TakeWithin(100), Result::kHeld);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  }
  // The first lock was never released by hand; leaving its scope is what frees the name.
  os::RuntimeLock later("Orlenmark.lock");
  EXPECT_EQ(later.TryTake(), Result::kTaken);
  later.Release();
  EXPECT_EQ(later.TakeWithin(100), Result::kTaken);
}

// Files planted where the lock lives (a link, another user's file) and a
// runtime folder that is not this user's are refused at once, never waited on.
TEST_F(RuntimeLockTest, PlantedFilesAndForeignFoldersAreRefused) {
  ASSERT_EQ(::mkdir(run().c_str(), 0700), 0);
  std::ofstream(dir_.path() + "/elsewhere") << "x";
  std::filesystem::create_symlink(dir_.path() + "/elsewhere", run() + "/link.lock");
  os::RuntimeLock link("link.lock");
  // With such a long limit, a lock that waited instead of refusing would show as a stall.
  EXPECT_EQ(link.TakeWithin(60000), Result::kRefused);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  if (::geteuid() != 0) GTEST_SKIP() << "making another user's files needs root";
  std::ofstream(run() + "/foreign.lock") << "";
  ASSERT_EQ(::chown((run() + "/foreign.lock").c_str(), 54321, 54321), 0);
  os::RuntimeLock foreign("foreign.lock");
  EXPECT_EQ(foreign.TakeWithin(60000), Result::kRefused);

  // The folder changes hands last, since doing it earlier would leave two possible reasons for
  // refusing foreign.lock.
  ASSERT_EQ(::chown(run().c_str(), 54321, 54321), 0);
  os::RuntimeLock in_foreign_folder("Orlenmark.lock");
  EXPECT_EQ(in_foreign_folder.TryTake(), Result::kRefused);
  ASSERT_EQ(::chown(run().c_str(), ::geteuid(), ::getegid()), 0);
}

}  // namespace
