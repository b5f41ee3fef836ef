#include "platform/ui/base/message_loop.h"

#include <glib.h>

#include <atomic>
#include <vector>

namespace nbase {
namespace {

int64_t NowMs() { return g_get_monotonic_time() / 1000; }
// Due times keep microseconds: a due time truncated to milliseconds would let
// a delayed task run up to a millisecond before its delay has passed.
int64_t NowUs() { return g_get_monotonic_time(); }

struct LoopSource {
  GSource base;
  MessageLoop* loop;
};

}  // namespace

struct LoopSourceFuncs {
  static gboolean Prepare(GSource* source, gint* timeout) {
    return reinterpret_cast<LoopSource*>(source)->loop->Ready(timeout) ? TRUE : FALSE;
  }
  static gboolean Check(GSource* source) {
    int unused = 0;
    return reinterpret_cast<LoopSource*>(source)->loop->Ready(&unused) ? TRUE : FALSE;
  }
  static gboolean Dispatch(GSource* source, GSourceFunc, gpointer) {
    reinterpret_cast<LoopSource*>(source)->loop->DispatchOne();
    return G_SOURCE_CONTINUE;
  }
  static GSourceFuncs funcs;
};

GSourceFuncs LoopSourceFuncs::funcs = {LoopSourceFuncs::Prepare, LoopSourceFuncs::Check,
                                       LoopSourceFuncs::Dispatch, nullptr, nullptr, nullptr};

MessageLoop::MessageLoop(Type type) : type_(type) {
  context_ = type == kUIMessageLoop ? g_main_context_ref(g_main_context_default()) : g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  source_ = g_source_new(&LoopSourceFuncs::funcs, sizeof(LoopSource));
  reinterpret_cast<LoopSource*>(source_)->loop = this;
  g_source_set_priority(source_, G_PRIORITY_DEFAULT);
  // A loop nested in a task (a modal dialog, a native menu) serves the queue
  // too, always: a sender blocked on the UI thread must never wait for the
  // dialog to close.
  g_source_set_can_recurse(source_, TRUE);
  g_source_attach(source_, context_);
}

MessageLoop::~MessageLoop() {
  Close();
  g_source_destroy(source_);
  g_source_unref(source_);
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

namespace {
std::atomic<MessageLoop::WakeHook> wake_hook{nullptr};
}  // namespace

void MessageLoop::SetWakeHookForTesting(WakeHook hook) { wake_hook.store(hook); }

bool MessageLoop::Enqueue(StdClosure task, int64_t delay_ms, bool urgent) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    if (urgent) {
      urgent_.push_back(std::move(task));
    } else if (delay_ms > 0) {
      delayed_.emplace(std::make_pair(NowUs() + delay_ms * 1000, sequence_++), std::move(task));
    } else {
      ready_.push_back(std::move(task));
    }
  }
  if (WakeHook hook = wake_hook.load()) hook(this);
  g_main_context_wakeup(context_);
  return true;
}

bool MessageLoop::PostTask(StdClosure task) { return Enqueue(std::move(task), 0, false); }

bool MessageLoop::PostDelayedTask(StdClosure task, TimeDelta delay) {
  return Enqueue(std::move(task), delay.ToMilliseconds(), false);
}

bool MessageLoop::PostUrgentTask(StdClosure task) { return Enqueue(std::move(task), 0, true); }

bool MessageLoop::Ready(int* timeout_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if ((quit_requested_ && depth_ == 0) || !urgent_.empty() || !ready_.empty()) {
    *timeout_ms = 0;
    return true;
  }
  if (delayed_.empty()) {
    *timeout_ms = -1;
    return false;
  }
  int64_t wait_us = delayed_.begin()->first.first - NowUs();
  if (wait_us <= 0) {
    *timeout_ms = 0;
    return true;
  }
  *timeout_ms = static_cast<int>((wait_us + 999) / 1000);
  return false;
}

void MessageLoop::DispatchOne() {
  StdClosure task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (quit_requested_ && depth_ == 0) {
      // Also catches a Quit that came before g_main_loop_run started.
      g_main_loop_quit(loop_);
      return;
    }
    int64_t now = NowUs();
    while (!delayed_.empty() && delayed_.begin()->first.first <= now) {
      ready_.push_back(std::move(delayed_.begin()->second));
      delayed_.erase(delayed_.begin());
    }
    if (!urgent_.empty()) {
      task = std::move(urgent_.front());
      urgent_.pop_front();
    } else if (!ready_.empty()) {
      task = std::move(ready_.front());
      ready_.pop_front();
    }
    if (task) ++depth_;
  }
  if (!task) return;
  task();
  task = nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  --depth_;
}

void MessageLoop::Run() {
  bool own_context = type_ != kUIMessageLoop;
  if (own_context) g_main_context_push_thread_default(context_);
  g_main_loop_run(loop_);
  if (own_context) g_main_context_pop_thread_default(context_);
}

void MessageLoop::Quit() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_requested_ = true;
  }
  g_main_loop_quit(loop_);
  g_main_context_wakeup(context_);
}

bool MessageLoop::RunUntil(const std::function<bool()>& done, int64_t timeout_ms) {
  int64_t deadline = NowMs() + timeout_ms;
  bool own_context = type_ != kUIMessageLoop;
  if (own_context) g_main_context_push_thread_default(context_);
  bool held = done();
  while (!held && NowMs() < deadline && !QuitRequested()) {
    // A bounded wait so the deadline is honoured even with nothing to serve.
    GSource* tick = g_timeout_source_new(10);
    g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, context_);
    g_main_context_iteration(context_, TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
    held = done();
  }
  if (own_context) g_main_context_pop_thread_default(context_);
  return held;
}

void MessageLoop::Close() {
  std::deque<StdClosure> urgent, ready;
  std::map<std::pair<int64_t, uint64_t>, StdClosure> delayed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    urgent.swap(urgent_);
    ready.swap(ready_);
    delayed.swap(delayed_);
  }
  // Destroyed outside the lock: a task's captured values may post again.
}

bool MessageLoop::QuitRequested() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return quit_requested_;
}

bool MessageLoop::IsClosed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

}  // namespace nbase
