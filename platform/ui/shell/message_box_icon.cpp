#include "platform/ui/shell/message_box_icon.h"

#include <gtk/gtk.h>

#include <cmath>

#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/shell/win_shell.h"

namespace uishell {
namespace {

constexpr UINT kIconMask = 0xF0;
constexpr int kIconSize = 40;

enum class Kind { kNone, kError, kWarning, kQuestion, kInformation };

Kind KindOf(UINT type) {
  switch (type & kIconMask) {
    case MB_ICONERROR: return Kind::kError;
    case MB_ICONWARNING: return Kind::kWarning;
    case MB_ICONQUESTION: return Kind::kQuestion;
    case MB_ICONINFORMATION: return Kind::kInformation;
    default: return Kind::kNone;
  }
}

uint32_t ColourOf(Kind kind) {
  switch (kind) {
    case Kind::kError: return 0xE84C3D;
    case Kind::kWarning: return 0xF5A623;
    case Kind::kQuestion:
    case Kind::kInformation: return 0x2E8DEE;  // the kit's buttons' blue
    default: return 0;
  }
}

void SetColour(cairo_t* cr, uint32_t rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// A bold glyph centred at (cx, cy).
void CentredGlyph(cairo_t* cr, const char* glyph, double cx, double cy, double size) {
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, glyph, &extents);
  cairo_move_to(cr, cx - extents.width / 2 - extents.x_bearing, cy - extents.height / 2 - extents.y_bearing);
  cairo_show_text(cr, glyph);
}

gboolean Draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  Kind kind = static_cast<Kind>(GPOINTER_TO_INT(data));
  double w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
  double size = std::min(w, h), cx = w / 2, cy = h / 2, r = size / 2;
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
  SetColour(cr, ColourOf(kind));
  if (kind == Kind::kWarning) {
    cairo_move_to(cr, cx, cy - r);
    cairo_line_to(cr, cx + r, cy + r * 0.82);
    cairo_line_to(cr, cx - r, cy + r * 0.82);
    cairo_close_path(cr);
  } else {
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  }
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  switch (kind) {
    case Kind::kError: {
      double d = r * 0.38;
      cairo_set_line_width(cr, size * 0.1);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_move_to(cr, cx - d, cy - d);
      cairo_line_to(cr, cx + d, cy + d);
      cairo_move_to(cr, cx + d, cy - d);
      cairo_line_to(cr, cx - d, cy + d);
      cairo_stroke(cr);
      break;
    }
    case Kind::kWarning: CentredGlyph(cr, "!", cx, cy + r * 0.22, size * 0.55); break;
    case Kind::kQuestion: CentredGlyph(cr, "?", cx, cy, size * 0.62); break;
    case Kind::kInformation: CentredGlyph(cr, "i", cx, cy, size * 0.62); break;
    default: break;
  }
  return TRUE;
}

}  // namespace

uint32_t MessageBoxIconColour(UINT type) { return ColourOf(KindOf(type)); }

GtkWidget* NewMessageBoxIcon(UINT type) {
  Kind kind = KindOf(type);
  if (kind == Kind::kNone) return nullptr;
  GtkWidget* icon = gtk_drawing_area_new();
  int size = ui::DpiManager::GetInstance()->ScaleValue(kIconSize);
  gtk_widget_set_size_request(icon, size, size);
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  g_signal_connect(icon, "draw", G_CALLBACK(Draw), GINT_TO_POINTER(static_cast<int>(kind)));
  return icon;
}

}  // namespace uishell
