#include "cef/discovery/popup_placement.h"

#include "platform/ui/control/box.h"
#include "platform/ui/window/backend.h"
#include "platform/ui/window/win_api.h"
#include "platform/ui/window/window.h"

namespace discovery {

ui::UiRect PlacePopup(const ui::CPoint& anchor, int flags, const ui::UiRect& work, const ui::UiSize& size,
                      const ui::UiRect& shadow) {
  int visible_w = size.cx - shadow.left - shadow.right;
  int visible_h = size.cy - shadow.top - shadow.bottom;
  int x = anchor.x;
  if (flags & kAlignRight) x = anchor.x - visible_w - 1;
  else if (flags & kAlignLeft) x = anchor.x + 1;
  int y = anchor.y;
  if (flags & kAlignBottom) y = anchor.y - visible_h + 1;
  else if (flags & kAlignTop) y = anchor.y + 1;
  if (flags & kKeepInside) {
    if (x < work.left) x = work.left;
    else if (x + visible_w > work.right) x = work.right - visible_w;
    if (y < work.top) y = work.top;
    else if (y + visible_h > work.bottom) y = work.bottom - visible_h;
  }
  int left = x - shadow.left;
  return ui::UiRect(left, y, left + size.cx, y + size.cy);
}

void Popup(ui::Window& window, const ui::CPoint& anchor, int flags, bool fall_back_to_work_area) {
  ui::UiRect work = ui::GetWindowSystem()->WorkArea(anchor);
  ui::UiSize size;
  if (window.GetRoot()) size = window.GetRoot()->EstimateSize(ui::UiSize(work.GetWidth(), work.GetHeight()));
  if (size.cx <= 0 || size.cy <= 0) {
    size = fall_back_to_work_area ? ui::UiSize(work.GetWidth(), work.GetHeight())
                                  : ui::UiSize(window.GetWindowRect().GetWidth(), window.GetWindowRect().GetHeight());
  }
  ui::UiRect rect = PlacePopup(anchor, flags, work, size, window.GetShadowCorner());
  // Shown without the activation: the search box keeps the keyboard. (On
  // Windows the pop-up is activated and its owner takes the activation back
  // at once; here the window system would hand it to the pop-up later, as it
  // maps, and the owner would lose its keyboard.)
  window.SetPos(rect, false, SWP_SHOWWINDOW | SWP_NOACTIVATE, HWND_NOTOPMOST, true);
}

}  // namespace discovery
