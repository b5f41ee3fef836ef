/*
 * Exercises the threading base under the UI kit: threads registered under an id, tasks posted to
 * that id, stopping and quitting, weak callbacks, the recursive lock and the callback list. The
 * thread tests mostly start a MiscThread, post lambdas to it by id and read the results once a
 * Latch or a polled atomic reports them. An id has one holder at a time in the whole process, so a
 * thread must give its id up, by stopping or by ending its loop, before the next one can register
 * it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/wait_until.h"
#include "platform/ui/base/callback.h"
#include "platform/ui/base/callback_list.h"
#include "platform/ui/base/framework_thread.h"
#include "platform/ui/base/lock.h"

namespace {

constexpr int kUiThreadId = 0;
constexpr int kMiscThreadId = 1;

class MiscThread : public nbase::FrameworkThread {
 public:
  MiscThread() : FrameworkThread("Global Misc Thread") {}
  // Stopping belongs in this destructor, not in a base one: Cleanup still resolves to this class
  // here, and the atomics it writes still exist.
  ~MiscThread() override { Stop(); }
  // The tests read the flag right after Start, so they count on Init having run by the time Start
  // returns.
  void Init() override { registered = nbase::ThreadManager::RegisterThread(kMiscThreadId); }
  void Cleanup() override {
    // Asked before the id is given up; after UnregisterThread the answer would no longer tell
    // which thread ran the cleanup.
    cleaned_up_on_thread = nbase::ThreadManager::IsOnThread(kMiscThreadId);
    nbase::ThreadManager::UnregisterThread();
  }
  std::atomic<bool> registered{false};
  std::atomic<bool> cleaned_up_on_thread{false};
};

// A one-shot latch for handing results between threads without sleeping.
class Latch {
 public:
  void Open() {
    // The flag changes under the mutex, so a waiter cannot test it as false and then miss the
    // notification. It never goes back to false: a Wait that comes after Open returns at once.
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  // Bounded only against hangs.
  bool Wait(int ms = 60000) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate absorbs spurious wake-ups. On a timeout the result is the flag itself, so
    // false means the latch was not opened in time.
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// True once no thread holds the background id any more.
bool WaitUntilUnregistered() {
  // 6000 turns of 10 ms give up after about a minute.
  for (int i = 0; i < 6000; ++i) {
    if (!nbase::ThreadManager::LoopOf(kMiscThreadId)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(FrameworkThread, StartedThreadIsRegisteredAndRunsTasksInOrder) {
  MiscThread misc;
  ASSERT_TRUE(misc.StartWithLoop(nbase::MessageLoop::kDefaultMessageLoop));
  EXPECT_TRUE(misc.registered);
  EXPECT_TRUE(misc.IsRunning());

  std::vector<int> order;
  std::mutex mutex;
  Latch done;
  for (int i = 0; i < 100; ++i) {
    // The index is copied because the loop moves on while the tasks run; the rest lives in the
    // test's frame and is shared by reference.
    ASSERT_TRUE(nbase::ThreadManager::PostTask(kMiscThreadId, [&, i] {
      std::lock_guard<std::mutex> lock(mutex);
      order.push_back(i);
      EXPECT_TRUE(nbase::ThreadManager::IsOnThread(kMiscThreadId));
    }));
  }
  // Posted last, so with tasks served in order an open latch means the hundred before it have run.
  nbase::ThreadManager::PostTask(kMiscThreadId, [&] { done.Open(); });
  ASSERT_TRUE(done.Wait());
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  // The question is about the calling thread, which is the test's own here and holds no id.
  EXPECT_FALSE(nbase::ThreadManager::IsOnThread(kMiscThreadId));
}

TEST(FrameworkThread, DelayedTasksRunAfterTheirDelayByDueTime) {
  MiscThread misc;
  ASSERT_TRUE(misc.Start());
  std::vector<int> order;
  std::mutex mutex;
  Latch done;
  // Taken before the posts, so the time measured includes the full delay even if posting is slow.
  auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration first_ran{};
  // Posted first and due long after the others, however long the posts
  // below take: it has not run when they have (the stop drops it).
  nbase::ThreadManager::PostDelayedTask(kMiscThreadId, [&] {
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(9);
  }, nbase::TimeDelta::FromMilliseconds(600000));
  nbase::ThreadManager::PostDelayedTask(kMiscThreadId, [&] {
    std::lock_guard<std::mutex> lock(mutex);
    first_ran = std::chrono::steady_clock::now() - start;
    order.push_back(1);
  }, nbase::TimeDelta::FromMilliseconds(60));
  nbase::ThreadManager::PostDelayedTask(kMiscThreadId, [&] {
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(2);
    done.Open();
  }, nbase::TimeDelta::FromMilliseconds(120));
  // Posted last but due at once, so it must overtake the delayed tasks: the expected order is 0, 1
  // (60 ms), 2 (120 ms).
  nbase::ThreadManager::PostTask(kMiscThreadId, [&] {
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(0);
  });
  ASSERT_TRUE(done.Wait());
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  // Checks a lower bound alone, since a loaded machine may run the task much later than it is due.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(first_ran).count(), 60);
}

TEST(FrameworkThread, StopDropsQueuedTasksAndLaterPosts) {
  auto misc = std::make_unique<MiscThread>();
  ASSERT_TRUE(misc->Start());
  Latch running, release;
  std::atomic<int> ran{0};
  // Counts the closures still alive: each queued task copies the pointer, and the count falls back
  // to 1 only when those copies are destroyed.
  auto held = std::make_shared<int>(7);
  nbase::ThreadManager::PostTask(kMiscThreadId, [&] {
    running.Open();
    release.Wait();
  });
  nbase::ThreadManager::PostTask(kMiscThreadId, [&, held] { ++ran; });
  nbase::ThreadManager::PostDelayedTask(kMiscThreadId, [&, held] { ++ran; },
                                        nbase::TimeDelta::FromMilliseconds(10));
  // The long task must be running before Stop is called, or it could be dropped with the others.
  ASSERT_TRUE(running.Wait());
  // The long task returns only once Stop has asked the loop to end, so the
  // queued tasks are still queued when it does.
  std::thread releaser([&] {
    testsupport::WaitUntil([&] { return misc->message_loop()->QuitRequested(); });
    release.Open();
  });
  // Blocks this thread until the long task returns, which is why opening the latch is left to the
  // releaser thread.
  misc->Stop();  // waits for the long task, then drops the rest
  releaser.join();
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(misc->cleaned_up_on_thread);
  EXPECT_FALSE(misc->IsRunning());
  EXPECT_EQ(held.use_count(), 1) << "queued tasks must be destroyed unrun";

  // A refused post must not keep its closure either; the use count below shows that the captured
  // copy is gone.
  EXPECT_FALSE(nbase::ThreadManager::PostTask(kMiscThreadId, [held] {}));
  EXPECT_FALSE(nbase::ThreadManager::PostDelayedTask(kMiscThreadId, [held] {},
                                                     nbase::TimeDelta::FromMilliseconds(1)));
  EXPECT_EQ(held.use_count(), 1);
  misc.reset();
  EXPECT_FALSE(nbase::ThreadManager::PostTask(kMiscThreadId, [] {}));
}

// The exit does not hang behind a long task: a bounded stop gives up on a
// busy thread and leaves it to finish, and stops at once an idle one.
TEST(FrameworkThread, BoundedStopLeavesABusyThreadAndJoinsAnIdleOne) {
  auto* busy = new MiscThread;  // kept alive for as long as its thread runs
  ASSERT_TRUE(busy->Start());
  Latch running, release, finished;
  nbase::ThreadManager::PostTask(kMiscThreadId, [&] {
    running.Open();
    release.Wait(60000);
    finished.Open();
  });
  ASSERT_TRUE(running.Wait());
  // The task is still waiting on release, so the 100 ms run out and the call reports false with
  // the thread alive.
  EXPECT_FALSE(busy->StopWithin(100));
  release.Open();
  EXPECT_TRUE(finished.Wait());  // the task ran to its end, unharmed
  // Its loop ends after the task, as asked: the id comes free.
  EXPECT_TRUE(WaitUntilUnregistered());

  MiscThread idle;
  ASSERT_TRUE(idle.Start());
  EXPECT_TRUE(idle.StopWithin(60000));
  EXPECT_FALSE(idle.IsRunning());
}

TEST(FrameworkThread, IdsAreUniqueAndCallersOutsideFrameworkThreadsCannotRegister) {
  // The test's own thread is not run by a FrameworkThread, so it has no current thread to
  // register.
  EXPECT_FALSE(nbase::ThreadManager::RegisterThread(5));
  EXPECT_EQ(nbase::ThreadManager::CurrentThread(), nullptr);
  MiscThread first;
  ASSERT_TRUE(first.Start());
  MiscThread second;
  ASSERT_TRUE(second.Start());
  EXPECT_TRUE(first.registered);
  // The second thread starts and runs, but its Init finds the id held by the first and is refused.
  EXPECT_FALSE(second.registered);
}

class UiThread : public nbase::FrameworkThread {
 public:
  UiThread() : FrameworkThread("MainThread") {}
  std::function<void()> on_init;
  void Init() override {
    // Registered before on_init is called, so the hook can already post tasks to this id.
    nbase::ThreadManager::RegisterThread(kUiThreadId);
    if (on_init) on_init();
  }
  void Cleanup() override {
    cleanup_ran = true;
    MarkQuitting();
    nbase::ThreadManager::UnregisterThread();
  }
  // A plain bool is enough: the test runs this thread's loop on its own thread, so no other thread
  // touches it.
  bool cleanup_ran = false;
};

TEST(FrameworkThread, UiLoopServesSelfPostsOnLaterTurnsAndEndsOnQuit) {
  UiThread ui;
  std::vector<std::string> trace;
  ui.on_init = [&] {
    // Queued before the loop turns. "nested" goes behind the task that posts it, hence "first end"
    // comes before it.
    nbase::ThreadManager::PostTask(kUiThreadId, [&] {
      trace.push_back("first");
      nbase::ThreadManager::PostTask(kUiThreadId, [&] {
        trace.push_back("nested");
        // Quit lets the running task finish but serves nothing more, so the task posted on the
        // next line never runs.
        nbase::ThreadManager::CurrentThread()->message_loop()->Quit();
        nbase::ThreadManager::PostTask(kUiThreadId, [&] { trace.push_back("after quit"); });
      });
      trace.push_back("first end");
    });
  };
  ui.RunOnCurrentThreadWithLoop(nbase::MessageLoop::kUIMessageLoop);
  EXPECT_EQ(trace, (std::vector<std::string>{"first", "first end", "nested"}));
  EXPECT_TRUE(ui.cleanup_ran);
  EXPECT_FALSE(nbase::ThreadManager::PostTask(kUiThreadId, [] {}));
}

TEST(FrameworkThread, QuittingThreadRefusesPosts) {
  MiscThread misc;
  ASSERT_TRUE(misc.Start());
  Latch marked;
  nbase::ThreadManager::PostTask(kMiscThreadId, [&] {
    // The loop is not asked to end here: the mark alone must make later posts fail while the
    // thread is still running.
    nbase::ThreadManager::CurrentThread()->MarkQuitting();
    marked.Open();
  });
  ASSERT_TRUE(marked.Wait());
  EXPECT_FALSE(nbase::ThreadManager::PostTask(kMiscThreadId, [] {}));
}

class SecondThread : public nbase::FrameworkThread {
 public:
  static constexpr int kId = 2;
  SecondThread() : FrameworkThread("second") {}
  ~SecondThread() override { Stop(); }
  void Init() override { nbase::ThreadManager::RegisterThread(kId); }
  void Cleanup() override { nbase::ThreadManager::UnregisterThread(); }
};

// The wake-up of one chosen loop held until the test lets it go, as when the
// posting thread is pre-empted there.
std::atomic<nbase::MessageLoop*> held_loop{nullptr};
std::atomic<bool> hold_armed{false};
std::atomic<bool> in_held_wake{false};
std::atomic<bool> wake_released{false};
void HoldWakeOfChosenLoop(nbase::MessageLoop* loop) {
  // The exchange makes the hold one-shot: the first wake-up of the chosen loop spins below, while
  // a later one from another thread finds the flag cleared and passes.
  if (loop != held_loop.load() || !hold_armed.exchange(false)) return;
  in_held_wake = true;
  while (!wake_released) std::this_thread::yield();
}

TEST(FrameworkThread, APostDoesNotWaitForAnotherThreadsWakeUp) {
  MiscThread misc;
  SecondThread second;
  ASSERT_TRUE(misc.Start());
  ASSERT_TRUE(second.Start());
  held_loop = nbase::ThreadManager::LoopOf(kMiscThreadId);
  hold_armed = true;
  // Installed after the loop is chosen and armed, so the hook sees both set when the download
  // thread's post wakes the loop.
  nbase::MessageLoop::SetWakeHookForTesting(HoldWakeOfChosenLoop);
  std::atomic<bool> misc_ran{false};
  std::thread download([&] { nbase::ThreadManager::PostTask(kMiscThreadId, [&] { misc_ran = true; }); });
  ASSERT_TRUE(testsupport::WaitUntil([] { return in_held_wake.load(); }));
  // The download thread sits in its wake-up of the misc loop; the UI
  // thread's own posts go through meanwhile, to another loop and to that one.
  std::atomic<bool> posted{false};
  std::atomic<bool> second_ran{false};
  std::thread ui([&] {
    nbase::ThreadManager::PostTask(SecondThread::kId, [&] { second_ran = true; });
    nbase::ThreadManager::PostDelayedTask(kMiscThreadId, [] {}, nbase::TimeDelta::FromMilliseconds(1));
    posted = true;
  });
  // If a post kept a shared lock during its wake-up, the ui thread would be stuck behind the
  // download thread and this would time out.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return posted.load(); }));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return second_ran.load(); }));
  // Must precede the joins, because the download thread spins until it sees this flag.
  wake_released = true;
  download.join();
  ui.join();
  nbase::MessageLoop::SetWakeHookForTesting(nullptr);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return misc_ran.load(); }));
}

struct Target : nbase::SupportWeakCallback {
  int calls = 0;
};

TEST(WeakCallback, DeadTargetYieldsNothingOnAnyThread) {
  auto target = std::make_unique<Target>();
  auto click = target->ToWeakCallback([t = target.get()](int x) {
    t->calls += x;
    return true;
  });
  auto task = target->ToWeakCallback([t = target.get()] { t->calls += 100; });
  // Wrapping the weak callback in a std::function must keep its check of the target, as the call
  // after the reset shows.
  std::function<bool(int)> as_function = click;
  EXPECT_TRUE(as_function(2));
  task();
  // 2 from the click plus 100 from the task.
  EXPECT_EQ(target->calls, 102);
  auto flag = target->GetWeakFlag();
  EXPECT_FALSE(flag.expired());

  MiscThread misc;
  ASSERT_TRUE(misc.Start());
  Latch destroyed, done;
  // Starts as true so that the false expected below can come only from the call on the dead
  // target.
  std::atomic<bool> result{true};
  nbase::ThreadManager::PostTask(kMiscThreadId, [&] {
    destroyed.Wait();
    result = as_function(5);
    task();
    done.Open();
  });
  // The target goes before the latch opens, so both callbacks run without it. Their raw pointer
  // dangles by then and must not be reached; the bool callback yields false instead.
  target.reset();
  destroyed.Open();
  ASSERT_TRUE(done.Wait());
  EXPECT_FALSE(result);
  EXPECT_TRUE(flag.expired());
}

TEST(NLock, IsRecursive) {
  nbase::NLock lock;
  nbase::NAutoLock outer(&lock);
  {
    nbase::NAutoLock inner(lock);
    // The third hold by the same thread, after outer and inner. It has no guard, so the Unlock
    // below has to balance it.
    EXPECT_TRUE(lock.Try());
    lock.Unlock();
  }
  std::atomic<bool> other_got_it{true};
  // The outer guard is still held here, so a Try from another thread must fail.
  std::thread other([&] {
    other_got_it = lock.Try();
    if (other_got_it) lock.Unlock();
  });
  other.join();
  EXPECT_FALSE(other_got_it);
}

TEST(UnregistedCallbackList, WalksInOrderAndEntriesRemoveThemselves) {
  nbase::UnregistedCallbackList<nbase::StdClosure> list;
  std::vector<int> ran;
  list.AddCallback([&] { ran.push_back(1); });
  auto remove_two = list.AddCallback([&] { ran.push_back(2); });
  // Adds an entry in the middle of the walk. The walk must survive that and not visit the
  // newcomer, so 4 is missing from the result.
  list.AddCallback([&] {
    ran.push_back(3);
    list.AddCallback([&] { ran.push_back(4); });
  });
  remove_two();
  list.ForEach([](const nbase::StdClosure& c) { c(); });
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
  EXPECT_FALSE(list.IsEmpty());
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
  // A remover may be called again, even after its entry and the whole list content are gone.
  remove_two();
}

}  // namespace
