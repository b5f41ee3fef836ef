#include "platform/ui/window/window_registry.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "platform/log/log.h"
#include "platform/os/last_error.h"
#include "platform/ui/base/framework_thread.h"
#include "platform/ui/window/win_defs.h"
#include "platform/ui/window/window.h"

namespace ui {
namespace {

struct Entry {
  Window* window;
  nbase::MessageLoop* loop;
};

struct Table {
  std::mutex mutex;
  std::map<uintptr_t, Entry> entries;
  // Far above HWND_BROADCAST and small integers; never reused.
  uintptr_t next = uintptr_t{1} << 32;
};

Table& GetTable() {
  static Table table;
  return table;
}

ForeignWindowHooks& Hooks() {
  static ForeignWindowHooks hooks;
  return hooks;
}

uintptr_t Key(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }

struct SendState {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  bool delivered = false;
  LRESULT result = 0;
};

// Signals the waiting sender when the last copy of the task goes, whether it
// ran or was destroyed unrun.
struct SendSignal {
  std::shared_ptr<SendState> state;
  ~SendSignal() {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->done = true;
    state->cv.notify_all();
  }
};

void DeliverPosted(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (Window* window = WindowRegistry::Find(hwnd)) window->Dispatch(msg, wParam, lParam);
}

}  // namespace

HWND WindowRegistry::Add(Window* window, nbase::MessageLoop* loop) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  uintptr_t key = table.next;
  table.next += 0x10;
  table.entries[key] = Entry{window, loop};
  return reinterpret_cast<HWND>(key);
}

void WindowRegistry::Remove(HWND hwnd) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.entries.erase(Key(hwnd));
}

bool WindowRegistry::Contains(HWND hwnd) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.entries.count(Key(hwnd)) > 0;
}

Window* WindowRegistry::Find(HWND hwnd) {
  if (!hwnd) return nullptr;
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.entries.find(Key(hwnd));
  return it == table.entries.end() ? nullptr : it->second.window;
}

std::vector<Window*> WindowRegistry::All() {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  std::vector<Window*> windows;
  for (const auto& [key, entry] : table.entries) windows.push_back(entry.window);
  return windows;
}

std::vector<HWND> WindowRegistry::AllHandles() {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  std::vector<HWND> handles;
  for (const auto& [key, entry] : table.entries) handles.push_back(reinterpret_cast<HWND>(key));
  return handles;
}

BOOL WindowRegistry::Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    // Never waits for a window: each post only queues.
    for (HWND each : AllHandles()) Post(each, msg, wParam, lParam);
    if (Hooks().broadcast) Hooks().broadcast(msg, wParam, lParam);
    return TRUE;
  }
  {
    Table& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.entries.find(Key(hwnd));
    if (it != table.entries.end()) {
      if (it->second.loop->PostTask([hwnd, msg, wParam, lParam] { DeliverPosted(hwnd, msg, wParam, lParam); }))
        return TRUE;
      logkit::Warn("PostMessage({}): the window's thread no longer runs", msg);
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
  }
  if (Hooks().is_window && Hooks().post && Hooks().is_window(hwnd)) return Hooks().post(hwnd, msg, wParam, lParam);
  logkit::Warn("PostMessage({}): no such window", msg);
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

LRESULT WindowRegistry::Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto state = std::make_shared<SendState>();
  {
    Table& table = GetTable();
    std::unique_lock<std::mutex> lock(table.mutex);
    auto it = table.entries.find(Key(hwnd));
    if (it == table.entries.end()) {
      lock.unlock();
      if (Hooks().is_window && Hooks().send && Hooks().is_window(hwnd)) return Hooks().send(hwnd, msg, wParam, lParam);
      logkit::Warn("SendMessage({}): no such window", msg);
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    nbase::FrameworkThread* current = nbase::ThreadManager::CurrentThread();
    if (current && current->message_loop() == it->second.loop) {
      Window* window = it->second.window;
      lock.unlock();
      return window->Dispatch(msg, wParam, lParam);
    }
    auto signal = std::make_shared<SendSignal>();
    signal->state = state;
    bool queued = it->second.loop->PostUrgentTask([signal, hwnd, msg, wParam, lParam] {
      if (Window* window = WindowRegistry::Find(hwnd)) {
        LRESULT result = window->Dispatch(msg, wParam, lParam);
        std::lock_guard<std::mutex> guard(signal->state->mutex);
        signal->state->result = result;
        signal->state->delivered = true;
      }
    });
    if (!queued) {
      logkit::Warn("SendMessage({}): the window's thread no longer runs", msg);
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  }
  std::unique_lock<std::mutex> wait(state->mutex);
  state->cv.wait(wait, [&] { return state->done; });
  if (!state->delivered) {
    logkit::Warn("SendMessage({}): the window went before handling it", msg);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return state->result;
}

void SetForeignWindowHooks(const ForeignWindowHooks& hooks) { Hooks() = hooks; }
const ForeignWindowHooks& GetForeignWindowHooks() { return Hooks(); }

}  // namespace ui
