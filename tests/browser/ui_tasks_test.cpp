#include "browser/ui_tasks.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ui/base/framework_thread.h"
#include "tests/support/main_loop.h"

namespace {

// What the tasks of a test did: their marks in the order they ran, and
// whether any ran on a thread other than the one running the main loop.
class Runs {
 public:
  std::function<void()> Task(int mark) {
    return [this, mark] {
      std::lock_guard<std::mutex> hold(lock_);
      if (std::this_thread::get_id() != loop_thread_) ++off_loop_;
      marks_.push_back(mark);
    };
  }
  std::vector<int> marks() const {
    std::lock_guard<std::mutex> hold(lock_);
    return marks_;
  }
  std::size_t count() const { return marks().size(); }
  int off_loop() const {
    std::lock_guard<std::mutex> hold(lock_);
    return off_loop_;
  }

 private:
  const std::thread::id loop_thread_ = std::this_thread::get_id();
  mutable std::mutex lock_;
  std::vector<int> marks_;
  int off_loop_ = 0;
};

// Long enough that the posts before the loop runs are all made before it is
// due, even on a loaded machine; the order below depends on that.
constexpr long long kDelayMs = 250;

// Without the kit's UI thread (engine start-up, tests of the host alone) the
// posts go to the engine's main loop: queued, never run inside the post, not
// even one that a running task makes; run by the loop's thread in their
// order, a task posted while tasks run after those already queued, a delayed
// one after those posted without a delay.
TEST(UiTasks, BeforeTheKitsUiThreadPostsQueueOnTheMainLoopInOrder) {
  Runs runs;
  browser::PostDelayedUiTask(runs.Task(12), kDelayMs);
  bool nested_ran_inside = false;
  browser::PostUiTask([&] {
    runs.Task(1)();
    browser::PostUiTask(runs.Task(11));
    nested_ran_inside = runs.count() != 1;
  });
  for (int mark = 2; mark <= 10; ++mark) browser::PostUiTask(runs.Task(mark));
  EXPECT_EQ(runs.count(), 0u) << "a post ran inside the call";
  ASSERT_TRUE(testsupport::RunLoopUntil([&] { return runs.count() == 12; })) << runs.count();
  EXPECT_FALSE(nested_ran_inside);
  EXPECT_EQ(runs.marks(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(runs.off_loop(), 0);
}

// A thread with a loop of its own (a framework thread of the kit, not its UI
// thread) posts to the UI: the tasks wait for the main loop and run on its
// thread, not on the loop of the thread that posted them.
TEST(UiTasks, BeforeTheKitsUiThreadPostsFromAnotherThreadRunOnTheMainLoop) {
  Runs runs;
  std::promise<void> posted;
  nbase::FrameworkThread worker("UiTasksPoster");
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(worker.message_loop()->PostTask([&] {
    browser::PostDelayedUiTask(runs.Task(3), kDelayMs);
    browser::PostUiTask(runs.Task(1));
    browser::PostUiTask(runs.Task(2));
    posted.set_value();
  }));
  // The main loop does not run while the worker posts.
  posted.get_future().wait();
  EXPECT_EQ(runs.count(), 0u) << "a task ran before the main loop ran";
  ASSERT_TRUE(testsupport::RunLoopUntil([&] { return runs.count() == 3; })) << runs.count();
  EXPECT_EQ(runs.marks(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(runs.off_loop(), 0);
  worker.Stop();
}

}  // namespace
