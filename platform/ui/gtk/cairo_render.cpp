/*
 * Draws the kit's fills, images, text, borders, arcs and shadows on a cairo context, and measures
 * text with pango. Drawing calls bracket their changes with cairo_save and cairo_restore, so
 * colours, clips and scales do not leak into the next call; PushClip alone leaves its save open,
 * for PopClip to close. DrawText and the measurer build their layouts through the same
 * MakeTextLayout, which keeps measured and drawn text in agreement. The context also remembers the
 * shortest wait until an animated image needs its next frame, and an area in which text is not
 * drawn.
 */
#include "platform/ui/gtk/cairo_render.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/os/text.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/core/global_manager.h"
#include "platform/ui/gtk/image_cache.h"

namespace uigtk {
namespace {

constexpr const char* kCjkFamily = "Noto Sans CJK SC";

void SetColor(cairo_t* cr, uint32_t argb, int alpha) {
  // The colour's own alpha is multiplied by the control's opacity: 0x80FF0000 with alpha 128 gives
  // 128/255 * 128/255, about 0.25.
  double a = ((argb >> 24) & 0xFF) / 255.0 * std::clamp(alpha, 0, 255) / 255.0;
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0, a);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
  // Radii are capped at half the side, so opposite corners meet at most in the middle.
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  // A zero radius needs the plain rectangle: scaling by 0 below would put the cairo context into
  // an error state.
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  // Starts a fresh subpath so that no line is drawn from an earlier current point to the first
  // corner.
  cairo_new_sub_path(cr);
  // Each corner is a quarter of a unit circle stretched to rx by ry. The restore brings back the
  // matrix but keeps the path, which is not part of cairo's saved state. cairo_arc joins a corner
  // to the previous one with a straight line, so the order clockwise from the top right matters.
  cairo_save(cr);
  cairo_translate(cr, x + w - rx, y + ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, -M_PI / 2, 0);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, x + w - rx, y + h - ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, M_PI / 2);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, x + rx, y + h - ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, M_PI / 2, M_PI);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, x + rx, y + ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, M_PI, 3 * M_PI / 2);
  cairo_restore(cr);
  cairo_close_path(cr);
}

// Draws the `src` part of the picture stretched into `dst`.
void DrawPart(cairo_t* cr, cairo_surface_t* surface, double sx, double sy, double sw, double sh, double dx, double dy,
              double dw, double dh, double opacity, bool xtiled, bool ytiled) {
  // Also drops the empty pieces of a nine-part image, and avoids dividing by a zero source size
  // below.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  cairo_save(cr);
  // The clip is set in destination coordinates, before the translate and scale; the paint calls
  // below would otherwise cover the whole current clip.
  cairo_rectangle(cr, dx, dy, dw, dh);
  cairo_clip(cr);
  if (xtiled || ytiled) {
    // Tiles keep the picture's own size along the tiled direction.
    cairo_surface_t* part = cairo_surface_create_for_rectangle(surface, sx, sy, sw, sh);
    cairo_translate(cr, dx, dy);
    // A 10 pixel wide source tiled across 100 pixels keeps scale 1 and repeats ten times; a
    // direction that is not tiled stretches to fill. The sub-surface makes the repeat use the
    // source part alone, not the whole picture.
    cairo_scale(cr, xtiled ? 1.0 : dw / sw, ytiled ? 1.0 : dh / sh);
    cairo_set_source_surface(cr, part, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
    cairo_paint_with_alpha(cr, opacity);
    cairo_surface_destroy(part);
  } else {
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, dw / sw, dh / sh);
    // The shift brings the source part's top-left corner to the origin, which the translate has
    // placed at the destination corner.
    cairo_set_source_surface(cr, surface, -sx, -sy);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    // Padding repeats the picture's border pixels, so smoothing at its edge does not blend with
    // transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr, opacity);
  }
  cairo_restore(cr);
}

// The caller frees the returned description.
PangoFontDescription* FontDescription(const std::u16string& font_id) {
  const ui::FontInfo& font = ui::GlobalManager::GetFont(font_id);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, HostFontFamily(font.name).c_str());
  // An absolute size is in device units, not points, and pango counts in 1/PANGO_SCALE steps: size
  // 14 becomes 14 * 1024. The minimum of 1 guards against zero or negative sizes.
  pango_font_description_set_absolute_size(desc, std::max(1, font.size) * PANGO_SCALE);
  if (font.bold) pango_font_description_set_weight(desc, PANGO_WEIGHT_BOLD);
  if (font.italic) pango_font_description_set_style(desc, PANGO_STYLE_ITALIC);
  return desc;
}

}  // namespace

// Maps a layout's font name to a pango family list. Listed Windows names, compared without case,
// and names with non-ASCII characters become the CJK family: "Arial" gives "Noto Sans CJK SC",
// while "DejaVu Sans" gives "DejaVu Sans,Noto Sans CJK SC".
std::string HostFontFamily(const std::u16string& name) {
  bool ascii = std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x80; });
  std::string lower = os::Utf16ToUtf8(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const char* kWindowsFonts[] = {"microsoft yahei", "simsun", "simhei", "nsimsun", "dengxian", "kaiti",
                                        "fangsong", "tahoma", "segoe ui", "arial", ""};
  bool windows = !ascii || std::find_if(std::begin(kWindowsFonts), std::end(kWindowsFonts), [&](const char* f) {
                             return lower == f;
                           }) != std::end(kWindowsFonts);
  // Every text of the program is Chinese: the CJK font stays in the list.
  return windows ? kCjkFamily : os::Utf16ToUtf8(name) + "," + kCjkFamily;
}

// The caller owns the layout and releases it with g_object_unref. A max_width of 0 or less leaves
// it without a width, so nothing wraps or is shortened.
PangoLayout* MakeTextLayout(cairo_t* cr, const std::u16string& text, const std::u16string& font_id, UINT style,
                            int max_width) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = FontDescription(font_id);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  const ui::FontInfo& font = ui::GlobalManager::GetFont(font_id);
  if (font.underline) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  std::string utf8 = os::Utf16ToUtf8(text);
  bool single = (style & ui::kTextSingleLine) != 0;
  if (single) {
    // Pango would start a new line at these characters even without a width.
    for (char& c : utf8)
      if (c == '\r' || c == '\n') c = ' ';
  }
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  if (max_width > 0) {
    // Single-line text gets a width just for the ellipsis. Without that flag it keeps its natural
    // length and DrawText clips it.
    if (single) {
      if (style & ui::kTextEndEllipsis) {
        pango_layout_set_width(layout, max_width * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
      }
    } else {
      pango_layout_set_width(layout, max_width * PANGO_SCALE);
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
      if (style & ui::kTextEndEllipsis) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
      pango_layout_set_alignment(layout, (style & ui::kTextCenter)  ? PANGO_ALIGN_CENTER
                                         : (style & ui::kTextRight) ? PANGO_ALIGN_RIGHT
                                                                    : PANGO_ALIGN_LEFT);
    }
  }
  return layout;
}

void CairoRenderContext::FillRect(const ui::UiRect& rect, uint32_t argb, int alpha) {
  cairo_save(cr_);
  SetColor(cr_, argb, alpha);
  cairo_rectangle(cr_, rect.left, rect.top, rect.GetWidth(), rect.GetHeight());
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void CairoRenderContext::DrawPixels(const ui::CPoint& at, const uint32_t* argb, int width, int height, int stride,
                                    int alpha) {
  // A stride below the width would make rows overlap; the stride counts pixels, so a stride of 128
  // becomes 512 bytes below.
  if (!argb || width <= 0 || height <= 0 || stride < width || alpha <= 0) return;
  // Cairo's ARGB32 is the same premultiplied layout in native byte order;
  // the surface only borrows the pixels for this draw.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(argb)), CAIRO_FORMAT_ARGB32, width, height,
      stride * static_cast<int>(sizeof(uint32_t)));
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_save(cr_);
    cairo_set_source_surface(cr_, surface, at.x, at.y);
    cairo_rectangle(cr_, at.x, at.y, width, height);
    cairo_clip(cr_);
    if (alpha >= 255) cairo_paint(cr_);
    else cairo_paint_with_alpha(cr_, alpha / 255.0);
    cairo_restore(cr_);
  }
  cairo_surface_destroy(surface);
}

void CairoRenderContext::DrawImage(const ui::ImageDescription& desc, const ui::UiRect& control, int alpha) {
  auto image = ImageCache::Get(desc.resolved, desc.on_disk);
  if (!image) return;
  int next_ms = -1;
  cairo_surface_t* surface = image->CurrentFrame(&next_ms);
  if (!surface) return;
  // Negative means no frame is pending. Otherwise the smallest delay wins: after images asking for
  // 100 and 40 ms, 40 remains.
  if (next_ms >= 0) next_frame_ms_ = next_frame_ms_ < 0 ? next_ms : std::min(next_frame_ms_, next_ms);

  ui::UiRect src(0, 0, image->width(), image->height());
  if (desc.source) {
    src = *desc.source;
    // Cuts a source part that reaches past the picture: 0..50 in a 40 pixel wide image becomes
    // 0..40. If nothing is left, DrawPart skips it.
    src.right = std::min(src.right, image->width());
    src.bottom = std::min(src.bottom, image->height());
  }
  ui::UiRect dst = control;
  if (desc.dest) {
    // The destination is relative to the control: 5..25 in a control starting at 100 becomes
    // 105..125. It takes precedence over width and height.
    dst = ui::UiRect(control.left + desc.dest->left, control.top + desc.dest->top, control.left + desc.dest->right,
                     control.top + desc.dest->bottom);
  } else if (desc.width || desc.height) {
    // A missing dimension takes the control's. A 20 pixel wide image centred in a 100 pixel wide
    // control starts 40 pixels in.
    int w = desc.width.value_or(control.GetWidth()), h = desc.height.value_or(control.GetHeight());
    int x = desc.halign == u"center"  ? control.left + (control.GetWidth() - w) / 2
            : desc.halign == u"right" ? control.right - w
                                      : control.left;
    int y = desc.valign == u"center"   ? control.top + (control.GetHeight() - h) / 2
            : desc.valign == u"bottom" ? control.bottom - h
                                       : control.top;
    dst = ui::UiRect(x, y, x + w, y + h);
  }
  // The caller's alpha and the image's own fade multiply, both on a scale where 255 is opaque.
  double opacity = std::clamp(alpha, 0, 255) / 255.0 * desc.fade / 255.0;
  const ui::UiRect& c = desc.corner;
  if (c.IsZero()) {
    DrawPart(cr_, surface, src.left, src.top, src.GetWidth(), src.GetHeight(), dst.left, dst.top, dst.GetWidth(),
             dst.GetHeight(), opacity, desc.xtiled, desc.ytiled);
  } else {
    // Nine parts: corners keep their size, edges stretch along, the middle
    // both ways. Corners are image pixels, scaled like the layout.
    ui::UiRect dc = c;
    // Only the destination corners are scaled; `c` stays in image pixels for cutting the source.
    ui::DpiManager::GetInstance()->ScaleRect(dc);
    // Four boundaries give three columns, and likewise rows. A 30 pixel wide source with corners
    // of 10 is cut at 0, 10, 20, 30; at 150% a 100 pixel wide target is cut at 0, 15, 85, 100. The
    // tiling flags are not used for these parts.
    double sxs[4] = {double(src.left), double(src.left + c.left), double(src.right - c.right), double(src.right)};
    double sys[4] = {double(src.top), double(src.top + c.top), double(src.bottom - c.bottom), double(src.bottom)};
    double dxs[4] = {double(dst.left), double(dst.left + dc.left), double(dst.right - dc.right), double(dst.right)};
    double dys[4] = {double(dst.top), double(dst.top + dc.top), double(dst.bottom - dc.bottom), double(dst.bottom)};
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col)
        DrawPart(cr_, surface, sxs[col], sys[row], sxs[col + 1] - sxs[col], sys[row + 1] - sys[row], dxs[col],
                 dys[row], dxs[col + 1] - dxs[col], dys[row + 1] - dys[row], opacity, false, false);
  }
  // CurrentFrame's surface is released here, so a return added after the null check must release
  // it too.
  cairo_surface_destroy(surface);
}

void CairoRenderContext::DrawText(const std::u16string& text, const ui::UiRect& rect, uint32_t argb,
                                  const std::u16string& font_id, UINT style, int alpha) {
  if (text.empty() || rect.IsRectEmpty()) return;
  if (!native_text_.IsRectEmpty()) {
    // Intersect changes its object, so the test works on a copy. Text that touches the reserved
    // area is left out entirely, not clipped.
    ui::UiRect overlap = rect;
    if (overlap.Intersect(native_text_)) return;
  }
  PangoLayout* layout = MakeTextLayout(cr_, text, font_id, style, rect.GetWidth());
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  double x = rect.left, y = rect.top;
  // Wrapped text was already aligned by pango within its width. The other layouts have no
  // alignment set, so they are placed by measured size: 40 pixels of text centred in 100 start 30
  // pixels in.
  if (pango_layout_get_width(layout) < 0 || (style & ui::kTextSingleLine)) {
    if (style & ui::kTextCenter) x = rect.left + (rect.GetWidth() - w) / 2.0;
    else if (style & ui::kTextRight) x = rect.right - w;
  }
  if (style & ui::kTextVCenter) y = rect.top + (rect.GetHeight() - h) / 2.0;
  else if (style & ui::kTextBottom) y = rect.bottom - h;
  cairo_save(cr_);
  cairo_rectangle(cr_, rect.left, rect.top, rect.GetWidth(), rect.GetHeight());
  cairo_clip(cr_);
  // Colour 0 stands for opaque black here.
  SetColor(cr_, argb ? argb : 0xFF000000, alpha);
  // Whole-pixel positions avoid the half pixels that centring can produce.
  cairo_move_to(cr_, std::floor(x), std::floor(y));
  pango_cairo_show_layout(cr_, layout);
  cairo_restore(cr_);
  g_object_unref(layout);
}

void CairoRenderContext::DrawBorder(const ui::UiRect& rect, int width, uint32_t argb, const ui::UiSize& round,
                                    int alpha) {
  if (width <= 0) return;
  cairo_save(cr_);
  SetColor(cr_, argb, alpha);
  cairo_set_line_width(cr_, width);
  // A stroke spreads evenly to both sides of its path. Moving the path in by half the width keeps
  // it inside the rectangle: width 2 on 0..100 runs along 1 and 99 and covers 0..2 and 98..100.
  double half = width / 2.0;
  RoundedRect(cr_, rect.left + half, rect.top + half, rect.GetWidth() - width, rect.GetHeight() - width,
              round.cx / 2.0, round.cy / 2.0);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void CairoRenderContext::DrawArc(const ui::UiRect& rect, int width, double start_degrees, double sweep_degrees,
                                 uint32_t argb, int alpha) {
  if (width <= 0 || sweep_degrees == 0) return;
  double cx = (rect.left + rect.right) / 2.0, cy = (rect.top + rect.bottom) / 2.0;
  // The radius runs to the middle of the ring: a 40 x 40 rectangle with width 4 gives 18, and the
  // stroke covers 16 to 20.
  double radius = std::min(rect.GetWidth(), rect.GetHeight()) / 2.0 - width / 2.0;
  if (radius <= 0) return;
  // Cairo's angles start at three o'clock and grow clockwise on screen.
  double start = (start_degrees - 90) * M_PI / 180, end = (start_degrees + sweep_degrees - 90) * M_PI / 180;
  cairo_save(cr_);
  SetColor(cr_, argb, alpha);
  cairo_set_line_width(cr_, width);
  cairo_new_path(cr_);
  // The direction needs its own call: cairo_arc raises an end angle below the start by full turns,
  // so a sweep of -90 would come out as 270 degrees the other way.
  if (sweep_degrees > 0) cairo_arc(cr_, cx, cy, radius, start, end);
  else cairo_arc_negative(cr_, cx, cy, radius, start, end);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void CairoRenderContext::PushClip(const ui::UiRect& rect) {
  // This save stays open until PopClip restores it, so the two must be paired. Cairo intersects
  // the new clip with the current one, which makes nested clips narrow.
  cairo_save(cr_);
  // Cairo would take a negative width as a rectangle extending to the left; 0 gives an empty clip
  // instead.
  cairo_rectangle(cr_, rect.left, rect.top, std::max(0, rect.GetWidth()), std::max(0, rect.GetHeight()));
  cairo_clip(cr_);
}

void CairoRenderContext::PopClip() { cairo_restore(cr_); }

void CairoRenderContext::DrawShadow(const ui::UiRect& inner, const ui::UiRect& margins, const ui::UiSize& round) {
  int depth = std::max({margins.left, margins.top, margins.right, margins.bottom});
  if (depth <= 0) return;
  cairo_save(cr_);
  // Stacks translucent black shapes that shrink towards `inner`, so the overlaps darken near it.
  // With depth 4 the outermost layer has t = 0.2 and alpha 0.004, the innermost t = 0.8 and alpha
  // 0.064. The fills cover `inner` as well, so content belongs on top, drawn afterwards.
  for (int i = depth; i >= 1; --i) {
    double t = 1.0 - static_cast<double>(i) / (depth + 1);
    cairo_set_source_rgba(cr_, 0, 0, 0, 0.10 * t * t);
    // Growth stops at the side's own margin, so a side with margin 0 gets no shadow.
    double grow_l = std::min(i, margins.left), grow_t = std::min(i, margins.top);
    double grow_r = std::min(i, margins.right), grow_b = std::min(i, margins.bottom);
    RoundedRect(cr_, inner.left - grow_l, inner.top - grow_t, inner.GetWidth() + grow_l + grow_r,
                inner.GetHeight() + grow_t + grow_b, round.cx / 2.0 + i, round.cy / 2.0 + i);
    cairo_fill(cr_);
  }
  cairo_restore(cr_);
}

ui::UiSize PangoTextMeasurer::MeasureText(const std::u16string& text, const std::u16string& font_id, UINT style,
                                          int max_width) {
  // Pango needs a cairo context to lay out text; nothing is drawn on this one-pixel surface.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  // Empty text is measured as a blank, so it still reports a line's height, with width 0.
  PangoLayout* layout = MakeTextLayout(cr, text.empty() ? u" " : text, font_id, style, max_width);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return ui::UiSize(text.empty() ? 0 : w, h);
}

}  // namespace uigtk
