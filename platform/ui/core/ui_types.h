// Geometry of the kit, convertible to and from the Win32 structures.
#pragma once

#include <algorithm>
#include <ostream>

#include "platform/os/win_types.h"

namespace ui {

// The implicit conversions both ways let a point be passed where a POINT is expected and built
// from one without a cast.
struct CPoint {
  int x = 0;
  int y = 0;
  CPoint() = default;
  CPoint(int x_, int y_) : x(x_), y(y_) {}
  CPoint(const POINT& p) : x(p.x), y(p.y) {}
  operator POINT() const { return POINT{x, y}; }
  bool operator==(const CPoint&) const = default;
};

struct UiSize {
  int cx = 0;
  int cy = 0;
  UiSize() = default;
  UiSize(int cx_, int cy_) : cx(cx_), cy(cy_) {}
  UiSize(const SIZE& s) : cx(s.cx), cy(s.cy) {}
  operator SIZE() const { return SIZE{cx, cy}; }
  bool operator==(const UiSize&) const = default;
};

// Half-open: right and bottom lie just outside, so left 10 and right 20 cover pixels 10 to 19. The
// same type also carries four per-side amounts, as in Deflate.
struct UiRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  UiRect() = default;
  UiRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  UiRect(const RECT& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
  operator RECT() const { return RECT{left, top, right, bottom}; }
  bool operator==(const UiRect&) const = default;

  int GetWidth() const { return right - left; }
  int GetHeight() const { return bottom - top; }
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  // Stricter than IsRectEmpty: (5,5,5,5) is empty but not zero. It suits rectangles that hold
  // per-side amounts, where all zeros mean none.
  bool IsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  bool IsPointIn(const CPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void Offset(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  // Leaves the common part in this rectangle; false (and an empty rectangle)
  // when the two do not meet.
  bool Intersect(const UiRect& other) {
    // (0,0,10,10) and (5,5,20,20) leave (5,5,10,10). Rectangles that merely share an edge give
    // zero width and count as not meeting.
    UiRect r(std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
             std::min(bottom, other.bottom));
    if (r.IsRectEmpty()) {
      *this = UiRect();
      return false;
    }
    *this = r;
    return true;
  }
  // The fields of `by` are amounts to take off the sides, not coordinates.
  void Deflate(const UiRect& by) {
    left += by.left;
    top += by.top;
    right -= by.right;
    bottom -= by.bottom;
    // Keeps the size from going negative: 0..10 deflated by 8 on both sides gives left 8, right 2,
    // and right is then raised to 8.
    if (right < left) right = left;
    if (bottom < top) bottom = top;
  }
};

// Readable test output (GoogleTest finds it by name).
inline void PrintTo(const UiRect& r, std::ostream* os) {
  *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

}  // namespace ui
