// One handle space for every kernel object the program opens: files, pipe ends,
// file mappings, events, threads, processes, snapshots. All are closed with
// CloseHandle; an object lives while a handle (or an internal reference) holds it.
//
// Waiting: every waitable object keeps its signalled state under one
// process-wide lock and wakes waiters through one condition variable, so that
// WaitForMultipleObjects works across kinds (a stop event and a thread, say).
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/os/win_types.h"

namespace os {

class KernelObject {
 public:
  virtual ~KernelObject() = default;

  // Waitable objects answer under WaitLock(): true when signalled. `consume`
  // is true when the waiter takes the signal (auto-reset objects clear it).
  virtual bool IsWaitable() const { return false; }
  virtual bool IsSignalled(bool consume) {
    (void)consume;
    return false;
  }
};

// The lock that guards the signalled state of every waitable object, and the
// condition variable that wakes waiters. After changing a state under the lock,
// call NotifyWaiters().
std::mutex& WaitLock();
void NotifyWaiters();

HANDLE NewHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> ObjectOf(HANDLE handle);
template <class T>
std::shared_ptr<T> ObjectAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(ObjectOf(handle));
}
// A second handle to the same object.
HANDLE DuplicateHandleOf(HANDLE handle);

// Events, for callers inside the layer as well as through the Win32 calls.
class Event : public KernelObject {
 public:
  Event(bool manual_reset, bool initially_set) : manual_(manual_reset), set_(initially_set) {}
  bool IsWaitable() const override { return true; }
  bool IsSignalled(bool consume) override;
  void Set();
  void Reset();

 private:
  bool manual_;
  bool set_;
};

}  // namespace os

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// With wait_all FALSE: WAIT_OBJECT_0 + the lowest index that is signalled;
// only that object's signal is consumed.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds);

HANDLE CreateEventW(void* security, BOOL manual_reset, BOOL initial_state, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Sleep(0) yields the processor.
void Sleep(DWORD milliseconds);
DWORD GetTickCount();
ULONGLONG GetTickCount64();
