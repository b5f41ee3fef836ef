#include "platform/ui/window/window_registry.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "platform/log/log.h"
#include "platform/os/last_error.h"
#include "platform/os/message_origin.h"
#include "platform/os/window_host.h"
#include "platform/ui/base/framework_thread.h"
#include "platform/ui/core/values.h"
#include "platform/ui/window/win_api.h"
#include "platform/ui/window/window.h"

namespace ui {
namespace {

struct CallState {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  bool delivered = false;
  LRESULT result = 0;
};

// Signals the waiting caller when the last copy of the task goes, whether it
// ran or was destroyed unrun (the loop ended).
struct CallSignal {
  std::shared_ptr<CallState> state;
  ~CallSignal() {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->done = true;
    state->cv.notify_all();
  }
};

class KitWindowHost : public os::WindowHost {
 public:
  explicit KitWindowHost(nbase::MessageLoop* loop) : loop_(loop) {}

  void SetHandle(HWND hwnd) { hwnd_ = hwnd; }
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    loop_ = nullptr;
  }

  bool Post(UINT message, WPARAM wparam, LPARAM lparam) override {
    HWND hwnd = hwnd_;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!loop_) return false;
    return loop_->PostTask([hwnd, message, wparam, lparam] {
      if (Window* window = WindowRegistry::Find(hwnd)) window->Dispatch(message, wparam, lparam);
    });
  }

  LRESULT Deliver(UINT message, WPARAM wparam, LPARAM lparam) override {
    return Call([message, wparam, lparam](Window* window) { return window->Dispatch(message, wparam, lparam); });
  }

  bool PostFromOtherProcess(UINT message, WPARAM wparam, LPARAM lparam) override {
    HWND hwnd = hwnd_;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!loop_) return false;
    return loop_->PostTask([hwnd, message, wparam, lparam] {
      if (Window* window = WindowRegistry::Find(hwnd)) {
        os::OtherProcessMessageScope from_other_process;
        window->Dispatch(message, wparam, lparam);
      }
    });
  }

  LRESULT DeliverFromOtherProcess(UINT message, WPARAM wparam, LPARAM lparam) override {
    return Call([message, wparam, lparam](Window* window) {
      os::OtherProcessMessageScope from_other_process;
      return window->Dispatch(message, wparam, lparam);
    });
  }

  LONG GetLong(int index) override {
    return static_cast<LONG>(Call([index](Window* window) -> LRESULT {
      DWORD style = window->GetStyle() | (window->IsWindowVisible() ? WS_VISIBLE : 0) |
                    (window->IsEnabled() ? 0 : WS_DISABLED) | (window->IsMinimized() ? WS_MINIMIZE : 0);
      if (index == GWL_STYLE) return static_cast<LONG>(style);
      if (index == GWL_EXSTYLE) return static_cast<LONG>(window->GetExStyle());
      return 0;
    }));
  }

  LONG SetLong(int index, LONG value) override {
    return static_cast<LONG>(Call([index, value](Window* window) -> LRESULT {
      LONG old = 0;
      if (index == GWL_STYLE) {
        old = static_cast<LONG>(window->GetStyle());
        window->SetStyles(static_cast<DWORD>(value), window->GetExStyle());
      } else if (index == GWL_EXSTYLE) {
        old = static_cast<LONG>(window->GetExStyle());
        window->SetStyles(window->GetStyle(), static_cast<DWORD>(value));
      }
      return old;
    }));
  }

  BOOL Show(int command) override {
    return static_cast<BOOL>(Call([command](Window* window) -> LRESULT { return window->ShowCommand(command); }));
  }

  BOOL SetForeground() override {
    return static_cast<BOOL>(Call([](Window* window) -> LRESULT {
      window->ActivateNow();
      return TRUE;
    }));
  }

  BOOL SetPos(HWND insert_after, int x, int y, int cx, int cy, UINT flags) override {
    return static_cast<BOOL>(Call([=](Window* window) -> LRESULT {
      window->SetPos(UiRect(x, y, x + cx, y + cy), false, flags, insert_after, true);
      return TRUE;
    }));
  }

 private:
  // Runs `what` on the window's thread: directly there, else queued ahead of
  // ordinary tasks while the caller waits. 0 with ERROR_INVALID_WINDOW_HANDLE
  // when the window is gone, or goes before it is served.
  LRESULT Call(std::function<LRESULT(Window*)> what) {
    HWND hwnd = hwnd_;
    auto state = std::make_shared<CallState>();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!loop_) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
      nbase::FrameworkThread* current = nbase::ThreadManager::CurrentThread();
      if (!(current && current->message_loop() == loop_)) {
        auto signal = std::make_shared<CallSignal>();
        signal->state = state;
        bool queued = loop_->PostUrgentTask([signal, hwnd, what] {
          if (Window* window = WindowRegistry::Find(hwnd)) {
            LRESULT result = what(window);
            std::lock_guard<std::mutex> guard(signal->state->mutex);
            signal->state->result = result;
            signal->state->delivered = true;
          }
        });
        if (!queued) {
          SetLastError(ERROR_INVALID_WINDOW_HANDLE);
          return 0;
        }
      } else {
        state.reset();
      }
    }
    if (!state) {
      Window* window = WindowRegistry::Find(hwnd);
      if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
      return what(window);
    }
    std::unique_lock<std::mutex> wait(state->mutex);
    state->cv.wait(wait, [&] { return state->done; });
    if (!state->delivered) {
      logkit::Warn("window call: the window went before it was served");
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    return state->result;
  }

  HWND hwnd_ = nullptr;
  std::mutex mutex_;
  nbase::MessageLoop* loop_;
};

struct Entry {
  Window* window;
  std::shared_ptr<KitWindowHost> host;
};

struct Table {
  std::mutex mutex;
  std::map<uintptr_t, Entry> entries;
  std::vector<uintptr_t> order;
};

Table& GetTable() {
  static Table table;
  return table;
}

uintptr_t Key(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }

}  // namespace

HWND WindowRegistry::Add(Window* window, nbase::MessageLoop* loop, const std::u16string& class_name,
                         const std::u16string& caption) {
  auto host = std::make_shared<KitWindowHost>(loop);
  os::WindowInfo info;
  info.class_name = class_name;
  info.caption = caption;
  info.visible = false;
  info.top_level = true;
  // Registered in the table first: a message can arrive as soon as the
  // handle exists.
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  HWND hwnd = os::RegisterWindow(host, info);
  if (!hwnd) {
    logkit::Error("window {}: the window registry gave no handle", U8(class_name));
    return nullptr;
  }
  host->SetHandle(hwnd);
  table.entries[Key(hwnd)] = Entry{window, host};
  table.order.push_back(Key(hwnd));
  return hwnd;
}

void WindowRegistry::Remove(HWND hwnd) {
  std::shared_ptr<KitWindowHost> host;
  {
    Table& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.entries.find(Key(hwnd));
    if (it == table.entries.end()) return;
    host = it->second.host;
    table.entries.erase(it);
    table.order.erase(std::remove(table.order.begin(), table.order.end(), Key(hwnd)), table.order.end());
  }
  host->Close();
  os::UnregisterWindow(hwnd);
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
  for (uintptr_t key : table.order) windows.push_back(table.entries[key].window);
  return windows;
}

void WindowRegistry::SetCaption(HWND hwnd, const std::u16string& caption) {
  if (Contains(hwnd)) os::SetWindowCaption(hwnd, caption);
}

void WindowRegistry::SetVisible(HWND hwnd, bool visible) {
  if (Contains(hwnd)) os::SetWindowVisible(hwnd, visible);
}

}  // namespace ui
