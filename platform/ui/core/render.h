// What controls draw through. The GTK backend implements it with cairo and
// pango; without a display nothing is drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/core/image_description.h"
#include "platform/ui/core/ui_types.h"

namespace ui {

// Text placement flags, with the values of the Win32 DT_* flags.
enum TextStyle : UINT {
  kTextLeft = 0x0,
  kTextCenter = 0x1,
  kTextRight = 0x2,
  kTextTop = 0x0,
  kTextVCenter = 0x4,
  kTextBottom = 0x8,
  kTextWordBreak = 0x10,
  kTextSingleLine = 0x20,
  kTextEndEllipsis = 0x8000,
};

class IRenderContext {
 public:
  virtual ~IRenderContext() = default;
  virtual void FillRect(const UiRect& rect, uint32_t argb, int alpha) = 0;
  // `control` is the control's rectangle; the description says which part
  // of the image goes where.
  virtual void DrawImage(const ImageDescription& image, const UiRect& control, int alpha) = 0;
  virtual void DrawText(const std::u16string& text, const UiRect& rect, uint32_t argb,
                        const std::u16string& font_id, UINT style, int alpha) = 0;
  virtual void DrawBorder(const UiRect& rect, int width, uint32_t argb, const UiSize& round, int alpha) = 0;
  // A ring segment inside `rect`: angles in degrees, 0 at twelve o'clock,
  // positive sweep clockwise.
  virtual void DrawArc(const UiRect& rect, int width, double start_degrees, double sweep_degrees,
                       uint32_t argb, int alpha) = 0;
  // Raw pixels (a bitmap the program made): `width` x `height` pixels of
  // 32-bit premultiplied ARGB, row after row, `stride` pixels apart, drawn
  // unscaled with their top-left corner at `at`, with the given opacity.
  virtual void DrawPixels(const CPoint& /*at*/, const uint32_t* /*argb*/, int /*width*/, int /*height*/,
                          int /*stride*/, int /*alpha*/) {}
  // Until the matching PopClip, drawing lands only inside `rect` (and inside
  // the clips pushed before it).
  virtual void PushClip(const UiRect& /*rect*/) {}
  virtual void PopClip() {}
};

// Clips the drawing to a rectangle for the scope's lifetime.
class RenderClip {
 public:
  RenderClip(IRenderContext* render, const UiRect& rect) : render_(render) {
    if (render_) render_->PushClip(rect);
  }
  ~RenderClip() {
    if (render_) render_->PopClip();
  }
  RenderClip(const RenderClip&) = delete;
  RenderClip& operator=(const RenderClip&) = delete;

 private:
  IRenderContext* render_;
};

// Text extents: pango in the GTK backend; an estimate from the font size
// without a display (CJK characters a full em, others half of one).
class ITextMeasurer {
 public:
  virtual ~ITextMeasurer() = default;
  virtual UiSize MeasureText(const std::u16string& text, const std::u16string& font_id, UINT style,
                             int max_width) = 0;
};

ITextMeasurer* GetTextMeasurer();
// The backend installs its own; null restores the estimate.
void SetTextMeasurer(ITextMeasurer* measurer);

// Images' own sizes in pixels, for "auto" sizes: the backend decodes them;
// without a display no size is known.
class IImageMeasurer {
 public:
  virtual ~IImageMeasurer() = default;
  virtual std::optional<UiSize> MeasureImage(const ImageDescription& image) = 0;
};

IImageMeasurer* GetImageMeasurer();
// The backend installs its own; null restores the display-less one.
void SetImageMeasurer(IImageMeasurer* measurer);

}  // namespace ui
