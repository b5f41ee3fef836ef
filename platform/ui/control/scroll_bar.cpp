/*
 * Draws a list's scroll bar and turns mouse input on it into scrolling of that list. The thumb's
 * place is not stored: GetThumbRect works it out from the owner's range, view height and position
 * whenever painting or hit testing needs it, so there is no copy to keep in step with the list. A
 * press on the thumb records the start of a drag, moves scroll the owner from that start, and the
 * release ends it. Without an owner there is no thumb and messages are ignored.
 */
#include "platform/ui/control/scroll_bar.h"

#include <algorithm>

#include "platform/ui/control/list.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/core/global_manager.h"
#include "platform/ui/core/values.h"
#include "platform/ui/window/window.h"

namespace ui {
namespace {

constexpr int kDefaultThickness = 8;
constexpr int kDefaultMinThumb = 20;
const char16_t* const kThumbImages[] = {u"thumbnormalimage", u"thumbhotimage", u"thumbpushedimage"};
// The kit's own look when the skin gives none: a light track, a grey thumb
// that darkens under the pointer and while dragged.
const char16_t* const kDefaultThumbColors[] = {u"#FFC6C9CE", u"#FFA9ADB3", u"#FF8C9096"};

}  // namespace

ScrollBar::ScrollBar() {
  fixed_width_ = DpiManager::GetInstance()->ScaleValue(kDefaultThickness);
  min_thumb_ = DpiManager::GetInstance()->ScaleValue(kDefaultMinThumb);
  SetBkColor(u"#FFF1F2F4");
}

int ScrollBar::GetThickness() const { return std::max(0, fixed_width_); }

UiRect ScrollBar::GetThumbRect() const {
  if (!owner_) return UiRect();
  int range = owner_->GetScrollRange();
  int view = owner_->GetViewHeight();
  int track = rect_.GetHeight();
  if (range <= 0 || view <= 0 || track <= 0) return UiRect();
  // The thumb is to the track what the view is to the whole content, view + range. With a track
  // and view of 200 and a range of 600 it is 200 * 200 / 800 = 50 long, and position 300 puts it
  // 150 * 300 / 600 = 75 below the track's top. The products are 64-bit because those of a long
  // list could overflow an int.
  int length = static_cast<int>(static_cast<int64_t>(track) * view / (view + range));
  // The track caps the length last, so a minimum longer than the track cannot make track - length
  // negative.
  length = std::min(track, std::max(length, min_thumb_));
  int top = rect_.top + static_cast<int>(static_cast<int64_t>(track - length) * owner_->GetScrollPos() / range);
  return UiRect(rect_.left, top, rect_.right, top + length);
}

void ScrollBar::SetAttribute(const std::u16string& name, const std::u16string& value) {
  for (int i = 0; i < 3; ++i) {
    if (name == kThumbImages[i]) {
      SetStateImage(name, value);
      return;
    }
  }
  if (name == u"thumbcolor" || name == u"thumbnormalcolor") {
    thumb_colors_[0] = value;
  } else if (name == u"thumbhotcolor") {
    thumb_colors_[1] = value;
  } else if (name == u"thumbpushedcolor") {
    thumb_colors_[2] = value;
  } else if (name == u"thumbminlength") {
    if (auto v = ParseInt(value)) min_thumb_ = DpiManager::GetInstance()->ScaleValue(*v);
  } else if (name == u"showbutton1" || name == u"showbutton2" || name == u"button1normalimage" ||
             name == u"button2normalimage" || name == u"horizontal" || name == u"range" || name == u"linesize") {
    // A bar without arrow buttons, always vertical, ranged by its list.
  } else {
    Control::SetAttribute(name, value);
    // A thickness of its own comes from "width"; "auto" or "stretch" mean the default.
    if (name == u"width" && fixed_width_ < 0) fixed_width_ = DpiManager::GetInstance()->ScaleValue(kDefaultThickness);
  }
}

void ScrollBar::Paint(IRenderContext* render, const UiRect& rcPaint) {
  if (!render || !IsVisible()) return;
  Control::Paint(render, rcPaint);
  UiRect thumb = GetThumbRect();
  if (thumb.IsRectEmpty()) return;
  int state = thumb_state_ == kControlStatePushed ? 2 : thumb_state_ == kControlStateHot ? 1 : 0;
  // Falls back from the current state towards normal: a pushed thumb without its own image takes
  // the hot one, then the normal one. An image found this way wins over the colours.
  for (int i = state; i >= 0; --i) {
    auto it = state_images_.find(kThumbImages[i]);
    if (it != state_images_.end()) {
      render->DrawImage(it->second, thumb, alpha_);
      return;
    }
  }
  std::u16string color;
  for (int i = state; i >= 0 && color.empty(); --i) color = thumb_colors_[i];
  // The built-in colour goes by the real state, so the thumb still darkens when the skin gives no
  // colours.
  if (color.empty()) color = kDefaultThumbColors[state];
  // The thumb sits a pixel in from the track's sides.
  int inset = thumb.GetWidth() > 4 ? 1 : 0;
  thumb.left += inset;
  thumb.right -= inset;
  render->FillRect(thumb, ResolveColor(color), alpha_);
}

void ScrollBar::SetThumbState(ControlStateType state) {
  if (thumb_state_ == state) return;
  thumb_state_ = state;
  Invalidate();
}

void ScrollBar::HandleMessage(EventArgs& msg) {
  if (!enabled_ || !owner_) return;
  switch (msg.Type) {
    case kEventMouseButtonDown: {
      UiRect thumb = GetThumbRect();
      if (thumb.IsRectEmpty()) return;
      if (thumb.IsPointIn(msg.ptMouse)) {
        dragging_ = true;
        drag_start_y_ = msg.ptMouse.y;
        // Moves are measured from this start and not from the last event, so rounding does not add
        // up over a drag.
        drag_start_pos_ = owner_->GetScrollPos();
        SetThumbState(kControlStatePushed);
      } else {
        // A page towards the press.
        int page = std::max(1, owner_->GetViewHeight());
        owner_->ScrollBy(msg.ptMouse.y < thumb.top ? -page : page);
      }
      return;
    }
    case kEventMouseMove: {
      // The press may have been taken away (window disabled, bar hidden).
      if (dragging_ && (!window_ || window_->GetCaptureControl() != this)) dragging_ = false;
      if (dragging_) {
        UiRect thumb = GetThumbRect();
        int travel = rect_.GetHeight() - thumb.GetHeight();
        // A thumb as long as the track has no travel, which would divide by zero. Otherwise pixels
        // become scroll units: 30 pixels over a travel of 150 with a range of 600 scroll by 120.
        if (travel > 0) {
          int64_t moved = static_cast<int64_t>(msg.ptMouse.y - drag_start_y_) * owner_->GetScrollRange() / travel;
          owner_->SetScrollPos(drag_start_pos_ + static_cast<int>(moved));
        }
        return;
      }
      SetThumbState(GetThumbRect().IsPointIn(msg.ptMouse) ? kControlStateHot : kControlStateNormal);
      return;
    }
    case kEventMouseButtonUp:
      dragging_ = false;
      SetThumbState(GetThumbRect().IsPointIn(msg.ptMouse) ? kControlStateHot : kControlStateNormal);
      return;
    case kEventMouseLeave:
      // A drag goes on outside the bar, so the thumb keeps its pushed look.
      if (!dragging_) SetThumbState(kControlStateNormal);
      return;
    case kEventMouseScrollWheel:
      return;
    default:
      Control::HandleMessage(msg);
  }
}

}  // namespace ui
