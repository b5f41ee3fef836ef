#include "foundation/coalesced_file_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/wait_until.h"

namespace {

using testsupport::WaitUntil;

// An owner's state and a save that records what it wrote, which a test can
// hold at its start (a write that takes long, as on a busy disk).
struct Owner {
  std::mutex lock;
  int state = 0;
  std::vector<int> written;
  std::vector<std::thread::id> writers;
  bool held = false;
  bool in_save = false;
  std::condition_variable release;

  void Save() {
    std::unique_lock<std::mutex> hold(lock);
    in_save = true;
    release.wait(hold, [&] { return !held; });
    written.push_back(state);
    writers.push_back(std::this_thread::get_id());
    in_save = false;
  }
  void Set(int value) {
    std::lock_guard<std::mutex> hold(lock);
    state = value;
  }
  void Hold(bool on) {
    std::lock_guard<std::mutex> hold(lock);
    held = on;
    release.notify_all();
  }
  bool InSave() {
    std::lock_guard<std::mutex> hold(lock);
    return in_save;
  }
  std::vector<int> Written() {
    std::lock_guard<std::mutex> hold(lock);
    return written;
  }
};

TEST(CoalescedFileWriter, ChangesDuringAWriteAnswerAtOnceAndCollapseIntoOneWriteOfTheLast) {
  Owner owner;
  CoalescedFileWriter writer("test file", [&] { owner.Save(); }, std::chrono::milliseconds(0));
  owner.Hold(true);
  owner.Set(1);
  writer.Changed();
  ASSERT_TRUE(WaitUntil([&] { return owner.InSave(); }));
  // The first write is stuck; the changes go on without waiting for it.
  for (int i = 2; i <= 10000; ++i) {
    owner.Set(i);
    writer.Changed();
  }
  // Released: the writer writes the newest state, and the 9,999 changes made
  // meanwhile cost at most one write more.
  owner.Hold(false);
  ASSERT_TRUE(WaitUntil([&] {
    auto written = owner.Written();
    return !written.empty() && written.back() == 10000;
  }));
  EXPECT_LE(owner.Written().size(), 2u);
  for (std::thread::id id : owner.writers) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(CoalescedFileWriter, FlushWritesTheNewestStateWithoutWaitingForTheSpacing) {
  Owner owner;
  // A spacing no test would wait for: only a flush can write the second state.
  CoalescedFileWriter writer("test file", [&] { owner.Save(); }, std::chrono::hours(1));
  owner.Set(1);
  writer.Changed();
  ASSERT_TRUE(WaitUntil([&] { return owner.Written() == std::vector<int>{1}; }));
  owner.Set(2);
  writer.Changed();
  owner.Set(3);
  writer.Changed();
  writer.Flush();
  EXPECT_EQ(owner.Written(), (std::vector<int>{1, 3}));
  // Nothing owed: a flush still writes (the exit always writes in full).
  writer.Flush();
  EXPECT_EQ(owner.Written(), (std::vector<int>{1, 3, 3}));
}

TEST(CoalescedFileWriter, StopAndDestructionWriteWhatIsOwedAndALaterChangeStartsAWriterAgain) {
  Owner owner;
  {
    CoalescedFileWriter writer("test file", [&] { owner.Save(); }, std::chrono::hours(1));
    owner.Set(1);
    writer.Changed();
    ASSERT_TRUE(WaitUntil([&] { return owner.Written().size() == 1; }));
    owner.Set(2);
    writer.Changed();  // owed, within the spacing
    writer.Stop();
    EXPECT_EQ(owner.Written(), (std::vector<int>{1, 2}));
    owner.Set(3);
    writer.Changed();
    owner.Set(4);
    writer.Changed();
  }
  EXPECT_EQ(owner.Written().back(), 4);
}

}  // namespace
