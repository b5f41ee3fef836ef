// Where the main window's pop-ups hang: at an anchor point, aligned by flags,
// kept inside the monitor's work area.
#pragma once

#include "platform/ui/core/ui_types.h"

namespace ui {
class Window;
}

namespace discovery {

enum PopupAlign {
  kAlignLeft = 2,     // (without kAlignRight) visible left edge one pixel right of the anchor
  kAlignTop = 4,      // (without kAlignBottom) visible top edge one pixel below the anchor
  kAlignRight = 8,    // visible right edge one pixel left of the anchor
  kAlignBottom = 16,  // visible bottom edge one pixel below the anchor
  kKeepInside = 32,   // clamped into the work area
};
// What the main window's pop-ups use: below the anchor, inside the screen.
constexpr int kMainWindowPopupFlags = kAlignTop | kKeepInside;

// The window rectangle (shadow included) for a window of `size` (shadow
// included) with the shadow margins `shadow`, hung at `anchor` by `flags`
// inside `work`. The top shadow is not subtracted from the position, so the
// visible part starts below the anchor by the top margin too.
ui::UiRect PlacePopup(const ui::CPoint& anchor, int flags, const ui::UiRect& work, const ui::UiSize& size,
                      const ui::UiRect& shadow);

// Sizes the window by what its layout asks for (offered the work area; when
// the estimate fails, the work area's size with `fall_back_to_work_area`, else
// the window's current size), places it with PlacePopup, no longer topmost,
// and shows it without taking the activation from its owner.
void Popup(ui::Window& window, const ui::CPoint& anchor, int flags, bool fall_back_to_work_area);

}  // namespace discovery
