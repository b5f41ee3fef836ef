/*
 * Holds the one display scale and multiplies sizes by it through MulDivRound; rectangles, sizes
 * and points are scaled coordinate by coordinate.
 */
#include "platform/ui/core/dpi_manager.h"

#include <cstdint>

namespace ui {

DpiManager* DpiManager::GetInstance() {
  static DpiManager instance;
  return &instance;
}

void DpiManager::SetScale(int percent) { scale_ = percent > 0 ? percent : 100; }

// Works on magnitudes and puts the sign back, so halves round away from zero: 2 at 125% is (250 +
// 50) / 100 = 3, and -2 gives -3. A zero denominator gives -1.
int DpiManager::MulDivRound(int value, int numerator, int denominator) {
  if (denominator == 0) return -1;
  int64_t product = static_cast<int64_t>(value) * numerator;
  int64_t half = denominator / 2;
  bool negative = (product < 0) != (denominator < 0);
  int64_t magnitude = (product < 0 ? -product : product) + (half < 0 ? -half : half);
  int64_t quotient = magnitude / (denominator < 0 ? -denominator : denominator);
  return static_cast<int>(negative ? -quotient : quotient);
}

void DpiManager::ScaleRect(UiRect& rect) const {
  rect.left = ScaleValue(rect.left);
  rect.top = ScaleValue(rect.top);
  rect.right = ScaleValue(rect.right);
  rect.bottom = ScaleValue(rect.bottom);
}

void DpiManager::ScaleSize(UiSize& size) const {
  size.cx = ScaleValue(size.cx);
  size.cy = ScaleValue(size.cy);
}

void DpiManager::ScalePoint(CPoint& point) const {
  point.x = ScaleValue(point.x);
  point.y = ScaleValue(point.y);
}

}  // namespace ui
