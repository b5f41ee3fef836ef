// The worker-thread record: a worker object keeps one as a member and runs
// its body, ISimpleThreatCallback::Run, on the thread.
//
// No thread is ever killed. Stop asks the thread to end (the record's stop
// flag, and the worker's stop event when one is given), waits a bounded time,
// and then abandons a thread that is still running: the record is cleared at
// once and the thread runs on, unseen, until Run returns. Whatever Run still
// touches must then outlive the worker: a worker that can be destroyed
// passes a shared owner of itself (`keep_alive`) to Start, which the thread
// holds until Run has returned.
#pragma once

#include <atomic>
#include <memory>

#include "platform/os/win_types.h"

class ISimpleThreatCallback {
 public:
  virtual ~ISimpleThreatCallback() = default;
  // The whole body of the worker thread; its result is not used.
  virtual DWORD Run(void* argument) = 0;
};

class SimpleThread {
 public:
  // How long Stop waits for a running thread before abandoning it.
  static constexpr DWORD kStopWaitMs = 2000;

  SimpleThread() = default;
  SimpleThread(const SimpleThread&) = delete;
  SimpleThread& operator=(const SimpleThread&) = delete;
  ~SimpleThread();

  // The start routine: calls the record's callback with its argument
  // (nothing without a record or a callback); returns 0. For callers that
  // create the thread themselves and keep the record alive for its run.
  static DWORD ThreadProc(void* record);

  // Starts a thread that runs `callback->Run(argument)`. The thread holds
  // `keep_alive` (may be empty) until Run returns. False when a thread is
  // still recorded or none can be created.
  bool Start(ISimpleThreatCallback* callback, void* argument, std::shared_ptr<void> keep_alive = nullptr,
             HANDLE stop_event = nullptr);

  // When a thread is recorded: unless it has ended already, asks it to stop
  // (the stop flag and the stop event), waits up to `wait_ms` and abandons it
  // if it still runs; then the handle is closed and the record cleared. On
  // the worker's own thread it does not wait. False when a thread was
  // abandoned (or stops itself and so may still run); true when none runs on.
  bool Stop(DWORD wait_ms = kStopWaitMs);

  // True once Stop has asked the thread begun by Start to end. Run may poll
  // it between steps (also after the record is gone: it holds its own flag).
  static bool StopRequested();

  HANDLE thread = nullptr;
  void* argument = nullptr;
  ISimpleThreatCallback* callback = nullptr;
  DWORD thread_id = static_cast<DWORD>(-1);
  // The worker's own stop event, set by Stop; not owned.
  HANDLE stop_event = nullptr;

 private:
  std::shared_ptr<std::atomic<bool>> stop_flag_;
};
