#include "platform/ui/window/win_api.h"

#include "platform/log/log.h"
#include "platform/os/last_error.h"
#include "platform/os/text.h"
#include "platform/ui/base/framework_thread.h"
#include "platform/ui/window/window.h"
#include "platform/ui/window/window_impl_base.h"
#include "platform/ui/window/window_registry.h"

namespace ui {
HWND GetForegroundKitWindow();
void SetForegroundKitWindow(Window* window);
}  // namespace ui

namespace {

ui::Window* Live(HWND hwnd) {
  ui::Window* window = ui::Window::FromHWND(hwnd);
  if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

}  // namespace

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ui::WindowRegistry::Post(hwnd, msg, wParam, lParam);
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ui::WindowRegistry::Send(hwnd, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  nbase::FrameworkThread* thread = nbase::ThreadManager::CurrentThread();
  if (!thread || !thread->message_loop()) {
    logkit::Warn("PostQuitMessage({}): not on a framework thread", exitCode);
    return;
  }
  thread->message_loop()->Quit();
}

BOOL IsWindow(HWND hwnd) {
  if (ui::WindowRegistry::Contains(hwnd)) return TRUE;
  const auto& hooks = ui::GetForeignWindowHooks();
  return hooks.is_window && hooks.is_window(hwnd) ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND hwnd) {
  ui::Window* window = Live(hwnd);
  if (!window) return FALSE;
  window->DestroyNow();
  return TRUE;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, void*) {
  ui::Window* window = Live(hwnd);
  if (!window) return 0;
  return window->SetTimer(id, elapse) ? (id ? id : 1) : 0;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  ui::Window* window = Live(hwnd);
  return window && window->KillTimer(id) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int cmdShow) {
  ui::Window* window = Live(hwnd);
  if (!window) return FALSE;
  BOOL was_visible = window->IsWindowVisible() ? TRUE : FALSE;
  switch (cmdShow) {
    case SW_HIDE:
      window->ShowWindow(false, false);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      window->Minimize();
      break;
    case SW_RESTORE:
      window->Restore();
      window->ShowWindow(true, true);
      break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
      window->ShowWindow(true, false);
      break;
    default:
      window->ShowWindow(true, true);
      break;
  }
  return was_visible;
}

BOOL IsWindowVisible(HWND hwnd) {
  ui::Window* window = ui::Window::FromHWND(hwnd);
  return window && window->IsWindowVisible() ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  ui::Window* window = ui::Window::FromHWND(hwnd);
  return window && window->IsMinimized() ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  ui::Window* window = Live(hwnd);
  if (!window) return FALSE;
  BOOL was_disabled = window->IsEnabled() ? FALSE : TRUE;
  window->SetEnabled(enable != FALSE);
  return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  ui::Window* window = ui::Window::FromHWND(hwnd);
  return window && window->IsEnabled() ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND hwnd) {
  ui::Window* window = Live(hwnd);
  if (!window) return FALSE;
  ui::SetForegroundKitWindow(window);
  return TRUE;
}

HWND GetForegroundWindow() { return ui::GetForegroundKitWindow(); }

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  ui::Window* window = Live(hwnd);
  if (!window || !rect) return FALSE;
  *rect = window->GetWindowRect();
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  ui::Window* window = Live(hwnd);
  if (!window || !rect) return FALSE;
  *rect = window->GetClientRect();
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  ui::Window* window = Live(hwnd);
  if (!window || !point) return FALSE;
  point->x -= window->GetWindowRect().left;
  point->y -= window->GetWindowRect().top;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  ui::Window* window = Live(hwnd);
  if (!window || !point) return FALSE;
  point->x += window->GetWindowRect().left;
  point->y += window->GetWindowRect().top;
  return TRUE;
}

HWND GetParent(HWND hwnd) {
  ui::Window* window = Live(hwnd);
  return window ? window->GetOwner() : nullptr;
}

LONG GetWindowLongW(HWND hwnd, int index) {
  ui::Window* window = Live(hwnd);
  if (!window) return 0;
  DWORD style = window->GetStyle() | (window->IsWindowVisible() ? WS_VISIBLE : 0) |
                (window->IsEnabled() ? 0 : WS_DISABLED) | (window->IsMinimized() ? WS_MINIMIZE : 0);
  if (index == GWL_STYLE) return static_cast<LONG>(style);
  if (index == GWL_EXSTYLE) return static_cast<LONG>(window->GetExStyle());
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  ui::Window* window = Live(hwnd);
  if (!window) return 0;
  LONG old = GetWindowLongW(hwnd, index);
  if (index == GWL_STYLE) {
    window->SetStyles(static_cast<DWORD>(value), window->GetExStyle());
  } else if (index == GWL_EXSTYLE) {
    window->SetStyles(window->GetStyle(), static_cast<DWORD>(value));
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return old;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  ui::Window* window = Live(hwnd);
  if (!window) return FALSE;
  window->SetPos(ui::UiRect(x, y, x + cx, y + cy), false, flags, insertAfter, true);
  return TRUE;
}

HWND FindWindowW(const char16_t* className, const char16_t* caption) {
  for (ui::Window* window : ui::Window::AllWindows()) {
    if (window->IsDestroying()) continue;
    if (caption && window->GetTitle() != caption) continue;
    if (className) {
      std::u16string name = ui::WindowClassNameOf(window);
      if (!os::EqualsNoCase(name, className)) continue;
    }
    return window->GetHWND();
  }
  const auto& hooks = ui::GetForeignWindowHooks();
  return hooks.find ? hooks.find(className, caption) : nullptr;
}
