// The kit's drawing on cairo and pango: fills, images as their descriptions
// say (source, dest, corner, fade, tiling, alignment), text with the shared
// styles' fonts, borders, rings and window shadows.
#pragma once

#include <string>

#include "platform/ui/core/render.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace uigtk {

class CairoRenderContext : public ui::IRenderContext {
 public:
  explicit CairoRenderContext(cairo_t* cr) : cr_(cr) {}

  void FillRect(const ui::UiRect& rect, uint32_t argb, int alpha) override;
  void DrawImage(const ui::ImageDescription& image, const ui::UiRect& control, int alpha) override;
  void DrawText(const std::u16string& text, const ui::UiRect& rect, uint32_t argb, const std::u16string& font_id,
                UINT style, int alpha) override;
  void DrawBorder(const ui::UiRect& rect, int width, uint32_t argb, const ui::UiSize& round, int alpha) override;
  void DrawArc(const ui::UiRect& rect, int width, double start_degrees, double sweep_degrees, uint32_t argb,
               int alpha) override;
  void DrawPixels(const ui::CPoint& at, const uint32_t* argb, int width, int height, int stride,
                  int alpha) override;
  void PushClip(const ui::UiRect& rect) override;
  void PopClip() override;

  // A soft shadow in the margins around `inner`.
  void DrawShadow(const ui::UiRect& inner, const ui::UiRect& margins, const ui::UiSize& round);
  // Text inside this rectangle is drawn by a native editor lying over it.
  void SetNativeTextRect(const ui::UiRect& rect) { native_text_ = rect; }
  // The shortest time until an animated image drawn so far shows its next
  // frame; -1 when none was drawn.
  int NextFrameMs() const { return next_frame_ms_; }

 private:
  cairo_t* cr_;
  ui::UiRect native_text_;
  int next_frame_ms_ = -1;
};

// Pango family names for the shared styles' fonts: Windows' Chinese UI fonts
// become the installed CJK font.
std::string HostFontFamily(const std::u16string& name);
// A layout of `text` in the font `font_id`, laid out for `style` within
// `max_width` pixels (0: unbounded). The caller releases it.
PangoLayout* MakeTextLayout(cairo_t* cr, const std::u16string& text, const std::u16string& font_id, UINT style,
                            int max_width);

class PangoTextMeasurer : public ui::ITextMeasurer {
 public:
  ui::UiSize MeasureText(const std::u16string& text, const std::u16string& font_id, UINT style,
                         int max_width) override;
};

}  // namespace uigtk
