// The window registry: how the UI kit's windows take part in window messages
// and in the calls other processes make on them.
//
// The kit registers every window it creates and gets the window's HWND from
// here; the Win32 window calls of platform/os/window_calls.h (PostMessageW,
// SendMessageW, ShowWindow, ...) route by that handle: a window of this
// process goes to its WindowHost, another process's window (a proxy handle
// that FindWindowW or a request hands out) through its socket, and
// HWND_BROADCAST to both.
//
// Each top-level window has a SOCK_SEQPACKET socket in <runtime>/windows/,
// named "<pid>-<process nonce>-<window serial>" (the nonce, random per
// process, keeps names unique when process ids are reused). One service
// thread per process answers them: requests for a window's class and caption
// (FindWindowW) and posts are answered at once; sends and state requests are
// handed to the window's host on a thread of their own, which waits for the
// answer and replies. Only plain integers cross processes. A peer running as
// another user is refused. A dead process's socket file is removed by
// whoever finds nobody serving it.
#pragma once

#include <memory>
#include <string>

#include "platform/os/win_types.h"

namespace os {

// The kit's side of one window. Every call may come from any thread: a
// worker, the registry's service thread (for other processes), or the
// window's own UI thread.
class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Queues the message for the window's thread and returns at once, without
  // waiting for any lock the UI thread may hold. False when the window can no
  // longer take messages.
  virtual bool Post(UINT message, WPARAM wparam, LPARAM lparam) = 0;

  // Handles the message and returns its result. On the window's UI thread: a
  // direct, re-entrant call. From any other thread: runs it on the UI thread
  // and blocks until it was handled. The UI thread must serve such calls also
  // while it is inside a modal loop (a message box, a dialog), as Windows
  // does; a call that arrives after the window is gone returns 0.
  virtual LRESULT Deliver(UINT message, WPARAM wparam, LPARAM lparam) = 0;

  // The same for a message that another process posted or sent (the window
  // registry's service): the host handles it inside an
  // OtherProcessMessageScope (platform/os/message_origin.h).
  virtual bool PostFromOtherProcess(UINT message, WPARAM wparam, LPARAM lparam) {
    return Post(message, wparam, lparam);
  }
  virtual LRESULT DeliverFromOtherProcess(UINT message, WPARAM wparam, LPARAM lparam) {
    return Deliver(message, wparam, lparam);
  }

  // The window-state calls, with the threads of Deliver.
  // GetWindowLongW / SetWindowLongW for GWL_STYLE and GWL_EXSTYLE; Set
  // returns the previous value.
  virtual LONG GetLong(int index) = 0;
  virtual LONG SetLong(int index, LONG value) = 0;
  // ShowWindow: whether the window was visible before.
  virtual BOOL Show(int command) = 0;
  virtual BOOL SetForeground() = 0;
  // SetWindowPos. `insert_after` is HWND_TOP, HWND_BOTTOM, HWND_TOPMOST,
  // HWND_NOTOPMOST, a window of this process, or a proxy of another
  // process's window.
  virtual BOOL SetPos(HWND insert_after, int x, int y, int cx, int cy, UINT flags) = 0;
};

struct WindowInfo {
  std::u16string class_name;
  std::u16string caption;
  bool visible = false;
  // A top-level window is found by FindWindowW, reached by broadcasts and
  // served to other processes; other windows are reached by handle only.
  bool top_level = true;
};

// Gives the window its handle; it stays valid until UnregisterWindow. Null
// only for a null host. When a top-level window's socket cannot be made
// (logged), the window works inside this process only.
HWND RegisterWindow(std::shared_ptr<WindowHost> host, WindowInfo info);
// Ends the handle: messages to it fail from now on. Calls already under way
// keep the host alive until they return.
void UnregisterWindow(HWND window);

void SetWindowCaption(HWND window, std::u16string caption);
void SetWindowClassName(HWND window, std::u16string class_name);
void SetWindowVisible(HWND window, bool visible);

// The registered host of a window of this process; null for other handles.
std::shared_ptr<WindowHost> HostOfWindow(HWND window);

}  // namespace os
