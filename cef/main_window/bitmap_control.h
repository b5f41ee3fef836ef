// A control that paints a bitmap the program made (the uninstall detail
// panel's program icon) over what the kit paints for it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/control/control.h"

// 32-bit premultiplied ARGB pixels, row by row.
struct BitmapPixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
};

class BitmapControl : public ui::Control {
 public:
  BitmapControl() = default;
  ~BitmapControl() override = default;

  std::u16string GetType() const override { return u"BitmapControl"; }
  // Null removes it.
  void SetBitmap(std::shared_ptr<const BitmapPixels> bitmap);
  std::shared_ptr<const BitmapPixels> GetBitmap() const { return bitmap_; }
  void Paint(ui::IRenderContext* render, const ui::UiRect& paint_rect) override;

 private:
  std::shared_ptr<const BitmapPixels> bitmap_;
};
