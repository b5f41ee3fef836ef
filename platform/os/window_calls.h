// The Win32 window calls the program makes, routed by handle (see
// platform/os/window_host.h): windows of this process go to the UI kit,
// windows of other processes through the window registry's sockets.
#pragma once

#include <string_view>

#include "platform/os/win_types.h"

#define HWND_BROADCAST (reinterpret_cast<HWND>(static_cast<UINT_PTR>(0xFFFF)))
#define HWND_TOP (reinterpret_cast<HWND>(static_cast<LONG_PTR>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<LONG_PTR>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-2)))

#ifndef GWL_STYLE
#define GWL_STYLE (-16)
#endif
#ifndef GWL_EXSTYLE
#define GWL_EXSTYLE (-20)
#endif
#ifndef WS_EX_TOOLWINDOW
#define WS_EX_TOOLWINDOW 0x00000080L
#endif
#ifndef WS_EX_APPWINDOW
#define WS_EX_APPWINDOW 0x00040000L
#endif
#ifndef SW_HIDE
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9
#endif
#ifndef SWP_NOSIZE
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOACTIVATE 0x0010u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#endif
#ifndef ERROR_INVALID_WINDOW_HANDLE
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#endif

namespace os {

// SendMessageW with a bound on the wait for another process's answer: false
// with ERROR_TIMEOUT when the bound passed (the message may still be handled
// later; its result is then dropped). INFINITE waits as SendMessageW does.
bool SendMessageWithin(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                       DWORD timeout_ms, LRESULT* result);

// The id RegisterWindowMessageW starts from for a name (before collisions
// are resolved): 0xC000 + FNV-1a(upper-cased name, UTF-16LE) mod 0x4000.
UINT MessageIdCandidate(std::u16string_view name);

}  // namespace os

// Any top-level window of any process of this user, hidden ones included;
// class names compare ignoring case, a null caption matches every caption.
HWND FindWindowW(LPCWSTR class_name, LPCWSTR caption);
// FALSE for a handle that is no live window. To another process: queued in
// its window's socket without waiting for it.
BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Returns when the window has handled the message, without a bound (see
// os::SendMessageWithin). 0 for a handle that is no live window.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The same id for the same name (ignoring case) in every process of the
// user's session, from 0xC000..0xFFFF; 0 for an empty name.
UINT RegisterWindowMessageW(LPCWSTR name);

BOOL IsWindow(HWND window);
// Another process's window answers these within a few seconds or they fail.
LONG GetWindowLongW(HWND window, int index);
LONG SetWindowLongW(HWND window, int index, LONG value);
BOOL ShowWindow(HWND window, int command);
BOOL SetForegroundWindow(HWND window);
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags);

inline HWND FindWindow(LPCWSTR class_name, LPCWSTR caption) {
  return FindWindowW(class_name, caption);
}
inline BOOL PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return PostMessageW(window, message, wparam, lparam);
}
inline LRESULT SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return SendMessageW(window, message, wparam, lparam);
}
inline UINT RegisterWindowMessage(LPCWSTR name) { return RegisterWindowMessageW(name); }
inline LONG GetWindowLong(HWND window, int index) { return GetWindowLongW(window, index); }
inline LONG SetWindowLong(HWND window, int index, LONG value) {
  return SetWindowLongW(window, index, value);
}
