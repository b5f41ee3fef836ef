#include "cef/main_window/bitmap_control.h"

void BitmapControl::SetBitmap(std::shared_ptr<const BitmapPixels> bitmap) {
  bitmap_ = std::move(bitmap);
  Invalidate();
}

void BitmapControl::Paint(ui::IRenderContext* render, const ui::UiRect& paint_rect) {
  ui::UiRect overlap = paint_rect;
  if (!overlap.Intersect(GetPos())) return;
  ui::Control::Paint(render, paint_rect);
}
