#include "cef/main_window/bitmap_control.h"

void BitmapControl::SetBitmap(std::shared_ptr<const BitmapPixels> bitmap) {
  bitmap_ = std::move(bitmap);
  Invalidate();
}

void BitmapControl::Paint(ui::IRenderContext* render, const ui::UiRect& paint_rect) {
  ui::UiRect overlap = paint_rect;
  if (!overlap.Intersect(GetPos())) return;
  ui::Control::Paint(render, paint_rect);
  // The bitmap over it, from the control's top-left corner at its own size
  // and fully opaque.
  if (!bitmap_ || bitmap_->width <= 0 || bitmap_->height <= 0) return;
  if (bitmap_->argb.size() < static_cast<size_t>(bitmap_->width) * static_cast<size_t>(bitmap_->height)) return;
  ui::UiRect rect = GetPos();
  render->DrawPixels(ui::CPoint(rect.left, rect.top), bitmap_->argb.data(), bitmap_->width, bitmap_->height,
                     bitmap_->width, 255);
}
