// Progress bars and the ring form.
#pragma once

#include "platform/ui/control/control.h"

namespace ui {

// Holds a value within integer limits and paints the share reached, as a bar or, in the derived
// class, as a ring. SetValue clamps to the limits in force at that moment, so set the limits
// first. The limit setters neither clamp the value again nor request a repaint.
class Progress : public Control {
 public:
  std::u16string GetType() const override { return u"Progress"; }
  void SetValue(double value);
  double GetValue() const { return value_; }
  void SetMinValue(int min) { min_ = min; }
  void SetMaxValue(int max) { max_ = max; }
  int GetMinValue() const { return min_; }
  int GetMaxValue() const { return max_; }
  bool IsHorizontal() const { return horizontal_; }
  // The share done, 0..1.
  double GetFraction() const;
  void SetAttribute(const std::u16string& name, const std::u16string& value) override;
  void Paint(IRenderContext* render, const UiRect& rcPaint) override;

 protected:
  double value_ = 0;
  int min_ = 0;
  int max_ = 100;
  bool horizontal_ = true;
};

class CircleProgress : public Progress {
 public:
  std::u16string GetType() const override { return u"CircleProgress"; }
  int GetCircleWidth() const { return circle_width_; }
  bool IsClockwise() const { return clockwise_; }
  void SetAttribute(const std::u16string& name, const std::u16string& value) override;
  void Paint(IRenderContext* render, const UiRect& rcPaint) override;

 private:
  // When false, painting falls back to the plain bar of the base class.
  bool circular_ = true;
  int circle_width_ = 1;
  bool clockwise_ = true;
  // The ring's full circle; while this is empty, only the progress arc is drawn.
  std::u16string bg_color_;
  std::u16string fg_color_;
  std::u16string indicator_;
};

}  // namespace ui
