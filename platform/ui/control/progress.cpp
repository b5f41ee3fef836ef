/*
 * Draws progress as a partly filled bar or as a ring, both driven by the fraction of the range
 * that the value has covered. Attributes set the range, value and look, and those the ring doesn't
 * know fall through to the bar and then to the base control. Painting starts with the base control
 * and lays the progress over it.
 */
#include "platform/ui/control/progress.h"

#include <algorithm>

#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/core/global_manager.h"
#include "platform/ui/core/values.h"

namespace ui {

void Progress::SetValue(double value) {
  // The upper bound is never below min_, because std::clamp requires ordered bounds. With min 50
  // and max 20, every value becomes 50.
  value_ = std::clamp(value, static_cast<double>(min_), static_cast<double>(std::max(min_, max_)));
  Invalidate();
}

double Progress::GetFraction() const {
  // An empty or reversed range counts as no progress and avoids a division by zero. In a range of
  // 0 to 120, a value of 30 gives 0.25.
  if (max_ <= min_) return 0;
  return (value_ - min_) / (max_ - min_);
}

void Progress::SetAttribute(const std::u16string& name, const std::u16string& value) {
  if (name == u"min") {
    if (auto v = ParseInt(value)) min_ = *v;
  } else if (name == u"max") {
    if (auto v = ParseInt(value)) max_ = *v;
  } else if (name == u"value") {
    if (auto v = ParseDouble(value)) SetValue(*v);
  } else if (name == u"horizontal") {
    horizontal_ = ParseBool(value);
  } else if (name == u"progressimage") {
    SetStateImage(u"foreimage", value);
  } else if (name == u"progresscolor" || name == u"stretchforeimage") {
    // Drawing details the backend reads from the fore image.
  } else {
    Control::SetAttribute(name, value);
  }
}

void Progress::Paint(IRenderContext* render, const UiRect& rcPaint) {
  Control::Paint(render, rcPaint);
  if (!render) return;
  auto it = state_images_.find(u"foreimage");
  if (it == state_images_.end()) return;
  UiRect done = rect_;
  // At 0.25 a bar 200 wide is filled for 50 from the left; a vertical one grows upwards from its
  // bottom edge.
  if (horizontal_) done.right = done.left + static_cast<int>(rect_.GetWidth() * GetFraction());
  else done.top = done.bottom - static_cast<int>(rect_.GetHeight() * GetFraction());
  render->DrawImage(it->second, done, alpha_);
}

void CircleProgress::SetAttribute(const std::u16string& name, const std::u16string& value) {
  if (name == u"circular") {
    circular_ = ParseBool(value);
  } else if (name == u"circlewidth") {
    if (auto v = ParseInt(value)) circle_width_ = DpiManager::GetInstance()->ScaleValue(*v);
  } else if (name == u"clockwise") {
    clockwise_ = ParseBool(value);
  } else if (name == u"bgcolor") {
    bg_color_ = value;
  } else if (name == u"fgcolor") {
    fg_color_ = value;
  } else if (name == u"indicator") {
    indicator_ = value;
  } else {
    Progress::SetAttribute(name, value);
  }
}

void CircleProgress::Paint(IRenderContext* render, const UiRect& rcPaint) {
  if (!circular_) {
    Progress::Paint(render, rcPaint);
    return;
  }
  Control::Paint(render, rcPaint);
  if (!render) return;
  if (!bg_color_.empty()) render->DrawArc(rect_, circle_width_, 0, 360, GlobalManager::ParseColor(bg_color_), alpha_);
  // The sign carries the direction: a quarter done sweeps 90 degrees clockwise or -90 the other
  // way.
  double sweep = 360.0 * GetFraction() * (clockwise_ ? 1 : -1);
  if (!fg_color_.empty()) render->DrawArc(rect_, circle_width_, 0, sweep, GlobalManager::ParseColor(fg_color_), alpha_);
}

}  // namespace ui
