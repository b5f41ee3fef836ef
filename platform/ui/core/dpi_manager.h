// The display's scale. Layout sizes are pixels at 96 dpi and are multiplied
// by the scale (rounded like MulDiv) while scaling is on.
#pragma once

#include "platform/ui/core/ui_types.h"

namespace ui {

class DpiManager {
 public:
  static DpiManager* GetInstance();

  int GetScale() const { return adapt_ ? scale_ : 100; }
  bool IsAdaptDPI() const { return adapt_; }
  void SetAdaptDPI(bool adapt) { adapt_ = adapt; }
  // The scale in percent; from the display's DPI: dpi * 100 / 96.
  void SetScale(int percent);
  void SetDpi(int dpi) { SetScale(MulDivRound(dpi, 100, 96)); }

  int ScaleValue(int value) const { return MulDivRound(value, GetScale(), 100); }
  void ScaleInt(int& value) const { value = ScaleValue(value); }
  void ScaleRect(UiRect& rect) const;
  void ScaleSize(UiSize& size) const;
  void ScalePoint(CPoint& point) const;

  // Rounded half away from zero, as MulDiv does.
  static int MulDivRound(int value, int numerator, int denominator);

 private:
  int scale_ = 100;
  bool adapt_ = true;
};

}  // namespace ui
