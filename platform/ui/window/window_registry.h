// The kit's side of the OS layer's window registry: each kit window gets its
// handle there, with a host that carries posted and sent messages and the
// window-state calls (from any thread, and from other processes) to the
// window's UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/os/win_types.h"
#include "platform/ui/base/message_loop.h"

namespace ui {

class Window;

class WindowRegistry {
 public:
  static HWND Add(Window* window, nbase::MessageLoop* loop, const std::u16string& class_name,
                  const std::u16string& caption);
  // Ends the handle: later messages fail, queued ones are dropped, a send
  // under way returns 0.
  static void Remove(HWND hwnd);
  static bool Contains(HWND hwnd);
  // For the window's own thread: the live window of a handle, or null.
  static Window* Find(HWND hwnd);
  static std::vector<Window*> All();
  static void SetCaption(HWND hwnd, const std::u16string& caption);
  static void SetVisible(HWND hwnd, bool visible);
};

}  // namespace ui
