// A task queue served by a GLib main loop. The UI loop runs on the default
// GMainContext, so GTK and WebKitGTK share it; other loops own a context of
// their own. Tasks run in posting order (delayed tasks by due time, then
// posting order), urgent tasks (calls whose senders wait) before the others.
// A loop run inside a task (a message box, a picker, a native menu, a wait
// with RunUntil) serves everything the outer loop does, as the nested loops
// of Windows do: sends, posted messages, tasks and timers, each of them
// running inside the task that opened the nested loop.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "platform/ui/base/callback.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GSource GSource;

namespace nbase {

class MessageLoop {
 public:
  enum Type { kDefaultMessageLoop, kUIMessageLoop };

  explicit MessageLoop(Type type);
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  Type type() const { return type_; }
  GMainContext* context() const { return context_; }

  // Thread-safe. False (the task dropped unrun) once the loop is closed.
  bool PostTask(StdClosure task);
  bool PostDelayedTask(StdClosure task, TimeDelta delay);
  // Served before ordinary tasks: calls whose sender waits for them.
  bool PostUrgentTask(StdClosure task);

  // On the owning thread: serves tasks and the context's other sources until
  // Quit is called.
  void Run();
  // Thread-safe: the loop ends after the task it is running.
  void Quit();
  // Serves the loop until `done` answers true or `timeout_ms` passed; true when
  // `done` held. For the owning thread only (tests, waiting helpers).
  bool RunUntil(const std::function<bool()>& done, int64_t timeout_ms);
  // Refuses further tasks and destroys the queued ones unrun.
  void Close();
  bool IsClosed() const;
  bool QuitRequested() const;

  // Tests: called by every post just before it wakes the loop it queued on
  // (null: none), so a test can hold a posting thread inside its wake-up.
  using WakeHook = void (*)(MessageLoop* loop);
  static void SetWakeHookForTesting(WakeHook hook);

 private:
  friend struct LoopSourceFuncs;
  bool Ready(int* timeout_ms);
  void DispatchOne();
  bool Enqueue(StdClosure task, int64_t delay_ms, bool urgent);

  Type type_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GSource* source_ = nullptr;
  mutable std::mutex mutex_;
  bool closed_ = false;
  bool quit_requested_ = false;
  int depth_ = 0;  // tasks running on the loop's thread, nested ones included (Quit waits for 0)
  uint64_t sequence_ = 0;
  std::deque<StdClosure> urgent_;
  std::deque<StdClosure> ready_;
  std::map<std::pair<int64_t, uint64_t>, StdClosure> delayed_;  // (due time in µs, sequence)
};

}  // namespace nbase
