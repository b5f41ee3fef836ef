#include "platform/os/handles.h"

#include <sched.h>

#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/os/last_error.h"

namespace os {
namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
  // Handles are multiples of 4 from 0x100 up, as on Windows, never reused
  // within a run, and never equal to INVALID_HANDLE_VALUE.
  std::uintptr_t next = 0x100;
};

HandleTable& Table() {
  static auto* table = new HandleTable;  // never destroyed: handles may close at exit
  return *table;
}

std::condition_variable& WaitCondition() {
  static auto* cv = new std::condition_variable;
  return *cv;
}

}  // namespace

std::mutex& WaitLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

void NotifyWaiters() { WaitCondition().notify_all(); }

HANDLE NewHandle(std::shared_ptr<KernelObject> object) {
  if (!object) return nullptr;
  auto& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  std::uintptr_t id = table.next;
  table.next += 4;
  table.objects.emplace(id, std::move(object));
  return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<KernelObject> ObjectOf(HANDLE handle) {
  auto& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == table.objects.end() ? nullptr : it->second;
}

HANDLE DuplicateHandleOf(HANDLE handle) {
  auto object = ObjectOf(handle);
  return object ? NewHandle(std::move(object)) : nullptr;
}

bool Event::IsSignalled(bool consume) {
  bool was = set_;
  if (consume && !manual_) set_ = false;
  return was;
}

void Event::Set() {
  {
    std::lock_guard<std::mutex> guard(WaitLock());
    set_ = true;
  }
  NotifyWaiters();
}

void Event::Reset() {
  std::lock_guard<std::mutex> guard(WaitLock());
  set_ = false;
}

}  // namespace os

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<os::KernelObject> released;  // destroyed outside the table lock
  auto& table = os::Table();
  {
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == table.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    released = std::move(it->second);
    table.objects.erase(it);
  }
  return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // The waiter keeps its own references, so a handle closed during the wait
  // does not free the object under it.
  std::vector<std::shared_ptr<os::KernelObject>> objects;
  for (DWORD i = 0; i < count; ++i) {
    auto object = os::ObjectOf(handles[i]);
    if (!object || !object->IsWaitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> lock(os::WaitLock());
  for (;;) {
    if (wait_all) {
      bool all = true;
      for (auto& o : objects) all = all && o->IsSignalled(false);
      if (all) {
        for (auto& o : objects) o->IsSignalled(true);
        return WAIT_OBJECT_0;
      }
    } else {
      for (DWORD i = 0; i < count; ++i)
        if (objects[i]->IsSignalled(true)) return WAIT_OBJECT_0 + i;
    }
    if (milliseconds == 0) return WAIT_TIMEOUT;
    if (milliseconds == INFINITE) {
      os::WaitCondition().wait(lock);
    } else if (os::WaitCondition().wait_until(lock, deadline) == std::cv_status::timeout) {
      // One last look: a signal may have come with the time-out.
      if (!wait_all) {
        for (DWORD i = 0; i < count; ++i)
          if (objects[i]->IsSignalled(true)) return WAIT_OBJECT_0 + i;
      }
      return WAIT_TIMEOUT;
    }
  }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

HANDLE CreateEventW(void*, BOOL manual_reset, BOOL initial_state, LPCWSTR) {
  return os::NewHandle(std::make_shared<os::Event>(manual_reset != FALSE, initial_state != FALSE));
}

BOOL SetEvent(HANDLE event) {
  auto object = os::ObjectAs<os::Event>(event);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto object = os::ObjectAs<os::Event>(event);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->Reset();
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0)
    sched_yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

ULONGLONG GetTickCount64() {
  return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
