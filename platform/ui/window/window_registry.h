// The handles of this process's kit windows and delivery of window messages
// to them from any thread.
#pragma once

#include <functional>
#include <vector>

#include "platform/os/win_types.h"
#include "platform/ui/base/message_loop.h"

namespace ui {

class Window;

class WindowRegistry {
 public:
  static HWND Add(Window* window, nbase::MessageLoop* loop);
  static void Remove(HWND hwnd);
  static bool Contains(HWND hwnd);
  // For the window's own thread: the live window of a handle, or null.
  static Window* Find(HWND hwnd);
  static std::vector<Window*> All();
  static std::vector<HWND> AllHandles();

  // Queued behind the window thread's earlier tasks and messages; FALSE
  // (ERROR_INVALID_WINDOW_HANDLE) when the handle is not a live window.
  static BOOL Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // Direct on the window's thread; from another thread the caller waits
  // until the window has handled it. 0 with ERROR_INVALID_WINDOW_HANDLE when
  // the window is gone, or goes before handling it.
  static LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

// Windows of other processes (the OS layer's window registry) plug in here.
struct ForeignWindowHooks {
  std::function<bool(HWND)> is_window;
  std::function<BOOL(HWND, UINT, WPARAM, LPARAM)> post;
  std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> send;
  // Posts to every top-level window of the other processes.
  std::function<void(UINT, WPARAM, LPARAM)> broadcast;
  std::function<HWND(const char16_t* className, const char16_t* caption)> find;
};
void SetForeignWindowHooks(const ForeignWindowHooks& hooks);
const ForeignWindowHooks& GetForeignWindowHooks();

}  // namespace ui
