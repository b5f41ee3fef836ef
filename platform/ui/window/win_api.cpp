#include "platform/ui/window/win_api.h"

#include "platform/log/log.h"
#include "platform/os/last_error.h"
#include "platform/ui/base/framework_thread.h"
#include "platform/ui/window/window.h"

namespace ui {
HWND GetForegroundKitWindow();
}  // namespace ui

namespace {

ui::Window* Live(HWND hwnd) {
  ui::Window* window = ui::Window::FromHWND(hwnd);
  if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

}  // namespace

void PostQuitMessage(int exitCode) {
  nbase::FrameworkThread* thread = nbase::ThreadManager::CurrentThread();
  if (!thread || !thread->message_loop()) {
    logkit::Warn("PostQuitMessage({}): not on a framework thread", exitCode);
    return;
  }
  thread->message_loop()->Quit();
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

