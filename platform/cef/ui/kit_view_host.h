// Browser views as native children of the UI kit's windows, by handle. A view
// sits in the native container that lies over its kit window's drawing, at the
// control's rectangle; the browser control moves, shrinks, shows and
// re-parents it with Windows-shaped calls on the view's handle.
#pragma once

#include "platform/os/win_types.h"

namespace cef_layer {

class KitViewHost {
 public:
  static KitViewHost& Get();
  // Makes this the engine's child host: browser views go into the kit's windows.
  static void Install();
  // Back to the engine's default host.
  static void Uninstall();

  // The calls on a view's handle (false or nothing for a handle that is no view here).
  // SetParent: the view moves to another kit window's container.
  bool SetParent(HWND child, HWND parent);
  // SetWindowPos without a Z-order change.
  bool SetWindowPos(HWND child, int x, int y, int cx, int cy);
  // SetWindowPos to 0 x 0 without moving: the view stays mapped (a hidden
  // view would make the page hidden and throttled) at 1 x 1 and answers 0 x 0.
  bool Shrink(HWND child);
  // ShowWindow(SW_SHOW): the size stays until the next position change.
  bool Show(HWND child);
  // The rectangle as the program sees it, in its window's client pixels.
  bool GetRect(HWND child, RECT* rect) const;
  HWND ParentOf(HWND child) const;

 private:
  KitViewHost() = default;
};

}  // namespace cef_layer
