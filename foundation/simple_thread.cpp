#include "foundation/simple_thread.h"

#include <future>

#include "platform/log/log.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/threads.h"

namespace {

// What a started thread owns for its whole run, apart from the record, so an
// abandoned thread never reads a record that is gone.
struct Launch {
  ISimpleThreatCallback* callback;
  void* argument;
  std::shared_ptr<void> keep_alive;
  std::shared_ptr<std::atomic<bool>> stop_flag;
  // Ready once Start has filled the record, so the body never sees it half made.
  std::shared_future<void> recorded;
};

thread_local std::atomic<bool>* current_stop_flag = nullptr;

DWORD RunLaunch(void* parameter) {
  std::unique_ptr<Launch> launch(static_cast<Launch*>(parameter));
  launch->recorded.wait();
  current_stop_flag = launch->stop_flag.get();
  launch->callback->Run(launch->argument);
  current_stop_flag = nullptr;
  return 0;
}

}  // namespace

SimpleThread::~SimpleThread() {
  // A record that still holds a thread lets it go; the thread owns its launch.
  if (thread) CloseHandle(thread);
}

DWORD SimpleThread::ThreadProc(void* record) {
  auto* self = static_cast<SimpleThread*>(record);
  if (self && self->callback) self->callback->Run(self->argument);
  return 0;
}

bool SimpleThread::Start(ISimpleThreatCallback* worker, void* worker_argument, std::shared_ptr<void> keep_alive,
                         HANDLE worker_stop_event) {
  if (thread) {
    if (WaitForSingleObject(thread, 0) != WAIT_OBJECT_0) {
      logkit::Warn("thread: a worker thread is still recorded; not starting another");
      return false;
    }
    CloseHandle(thread);
    thread = nullptr;
  }
  if (!worker) return false;
  callback = worker;
  argument = worker_argument;
  stop_event = worker_stop_event;
  stop_flag_ = std::make_shared<std::atomic<bool>>(false);
  std::promise<void> recorded;
  auto* launch = new Launch{worker, worker_argument, std::move(keep_alive), stop_flag_, recorded.get_future().share()};
  DWORD id = 0;
  thread = CreateThread(nullptr, 0, &RunLaunch, launch, 0, &id);
  if (!thread) {
    logkit::Error("thread: cannot start a worker thread (error {})", GetLastError());
    delete launch;
    thread_id = static_cast<DWORD>(-1);
    return false;
  }
  thread_id = id;
  recorded.set_value();
  return true;
}

bool SimpleThread::Stop(DWORD wait_ms) {
  if (!thread) return true;
  bool ended = true;
  if (WaitForSingleObject(thread, 0) != WAIT_OBJECT_0) {
    if (stop_flag_) stop_flag_->store(true);
    if (stop_event) SetEvent(stop_event);
    // A worker that stops its own record cannot wait for itself; it ends
    // when its body returns.
    const bool own_thread = thread_id == GetCurrentThreadId();
    if (own_thread) {
      ended = false;
    } else if (WaitForSingleObject(thread, wait_ms) != WAIT_OBJECT_0) {
      logkit::Warn("thread: worker thread {} did not stop within {} ms; abandoned", thread_id, wait_ms);
      TerminateThread(thread, 0);  // abandons it: no thread is killed
      ended = false;
    }
    thread_id = static_cast<DWORD>(-1);
  }
  CloseHandle(thread);
  thread = nullptr;
  stop_flag_.reset();
  return ended;
}

bool SimpleThread::StopRequested() {
  return (current_stop_flag && current_stop_flag->load()) || os::CurrentThreadAbandoned();
}
