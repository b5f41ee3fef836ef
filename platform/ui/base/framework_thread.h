// Framework threads: threads with a message loop of their own, registered
// under an integer id so that any thread can post tasks to them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ui/base/callback.h"
#include "platform/ui/base/message_loop.h"

namespace nbase {

class FrameworkThread {
 public:
  explicit FrameworkThread(const char* name);
  virtual ~FrameworkThread();
  FrameworkThread(const FrameworkThread&) = delete;
  FrameworkThread& operator=(const FrameworkThread&) = delete;

  // Hooks around the loop, run on the thread itself.
  virtual void Init() {}
  virtual void Cleanup() {}
  // Runs the loop until it is told to end.
  virtual void Run();

  bool Start() { return StartWithLoop(MessageLoop::kDefaultMessageLoop); }
  // Returns once Init has returned and the loop accepts tasks.
  bool StartWithLoop(MessageLoop::Type type);
  // Init, the loop and Cleanup on the calling thread.
  void RunOnCurrentThreadWithLoop(MessageLoop::Type type);
  // From another thread: ends the loop after its current task, destroys the
  // queued tasks unrun, lets Cleanup run and joins the thread.
  void Stop();
  // As Stop, but waits at most `bound_ms` for the thread to end. False when
  // it has not ended by then: the thread is left to run to its end unjoined,
  // and this object must then stay alive for as long as the process does
  // (the thread still uses it).
  bool StopWithin(unsigned bound_ms);
  // From the thread itself: later posts to it are refused.
  void MarkQuitting() { quitting_ = true; }

  bool IsRunning() const { return running_; }
  bool IsQuitting() const { return quitting_; }
  const std::string& name() const { return name_; }
  MessageLoop* message_loop() const { return loop_.get(); }

 private:
  friend class ThreadManager;
  void ThreadMain(MessageLoop::Type type);
  void Loop(MessageLoop::Type type, const std::function<void()>& started);

  std::string name_;
  std::thread thread_;
  std::shared_ptr<MessageLoop> loop_;  // shared with the registry while registered
  std::atomic<bool> running_{false};
  std::atomic<bool> quitting_{false};
  std::mutex start_mutex_;
  std::condition_variable start_cv_;
  bool started_ = false;
  bool ended_ = false;  // under start_mutex_: the thread's routine has returned
};

// The registry of framework threads by id. Every member is thread-safe. A
// post looks its target up under a shared lock and queues and wakes the loop
// after letting go of it, holding the loop itself, so that one thread's
// wake-up never holds up another's post (each loop still takes posts in the
// order they come).
class ThreadManager {
 public:
  static bool RegisterThread(int id);
  static bool UnregisterThread();
  static bool PostTask(int id, const StdClosure& task);
  static bool PostDelayedTask(int id, const StdClosure& task, TimeDelta delay);
  static FrameworkThread* CurrentThread();
  static bool IsOnThread(int id);
  // The loop of a registered, running, non-quitting thread, or null.
  static MessageLoop* LoopOf(int id);
  // Posts are served before the ordinary tasks of `id`.
  static bool PostUrgentTask(int id, const StdClosure& task);

 private:
  friend class FrameworkThread;
  static void Forget(FrameworkThread* thread);
};

}  // namespace nbase
