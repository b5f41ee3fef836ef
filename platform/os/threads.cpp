#include "platform/os/threads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/os/layer_log.h"
#include "platform/os/crash_handler.h"
#include "platform/os/last_error.h"

namespace os {
namespace {

class Thread : public KernelObject {
 public:
  bool IsWaitable() const override { return true; }
  bool IsSignalled(bool) override { return ended; }  // under WaitLock()
  bool ended = false;
  DWORD exit_code = STILL_ACTIVE_THREAD;
  DWORD id = 0;
  std::atomic<bool> abandoned{false};
};

thread_local std::shared_ptr<Thread> t_current;

}  // namespace

bool CurrentThreadAbandoned() { return t_current && t_current->abandoned.load(); }

}  // namespace os

HANDLE CreateThread(void*, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD, LPDWORD thread_id) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto thread = std::make_shared<os::Thread>();
  auto id_known = std::make_shared<os::Event>(true, false);
  try {
    std::thread([thread, id_known, start, parameter] {
      os::t_current = thread;
      os::PrepareThreadForCrashes();
      {
        std::lock_guard<std::mutex> guard(os::WaitLock());
        thread->id = static_cast<DWORD>(syscall(SYS_gettid));
      }
      id_known->Set();
      DWORD code = start(parameter);
      {
        std::lock_guard<std::mutex> guard(os::WaitLock());
        if (!thread->ended) {  // an abandoned thread's result is not seen
          thread->exit_code = code;
          thread->ended = true;
        }
      }
      os::NotifyWaiters();
      os::t_current.reset();
    }).detach();
  } catch (const std::system_error& e) {
    os::layer_log::Error("threads: cannot start a thread: {}", e.what());
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HANDLE handle = os::NewHandle(thread);
  HANDLE wait_for_id = os::NewHandle(id_known);
  WaitForSingleObject(wait_for_id, INFINITE);
  CloseHandle(wait_for_id);
  if (thread_id) {
    std::lock_guard<std::mutex> guard(os::WaitLock());
    *thread_id = thread->id;
  }
  return handle;
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exit_code) {
  auto thread = os::ObjectAs<os::Thread>(handle);
  if (!thread || !exit_code) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(os::WaitLock());
  *exit_code = thread->exit_code;
  return TRUE;
}

BOOL TerminateThread(HANDLE handle, DWORD exit_code) {
  auto thread = os::ObjectAs<os::Thread>(handle);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> guard(os::WaitLock());
    if (thread->ended) return TRUE;
    thread->ended = true;
    thread->exit_code = exit_code;
  }
  thread->abandoned = true;
  os::layer_log::Warn("threads: thread {} abandoned; it runs on until it returns", thread->id);
  os::NotifyWaiters();
  return TRUE;
}
