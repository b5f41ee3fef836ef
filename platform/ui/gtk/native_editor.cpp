#include "platform/ui/gtk/native_editor.h"

#include <gtk/gtk.h>

#include "platform/os/text.h"
#include "platform/ui/control/rich_edit.h"
#include "platform/ui/core/global_manager.h"
#include "platform/ui/gtk/cairo_render.h"
#include "platform/ui/gtk/gtk_window_system.h"
#include "platform/ui/window/win_defs.h"

namespace uigtk {
namespace {

std::string CssColor(uint32_t argb) {
  char text[32];
  g_snprintf(text, sizeof text, "rgba(%u,%u,%u,%.3f)", (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF,
             ((argb >> 24) & 0xFF) / 255.0);
  return text;
}

void SetCss(GtkWidget* widget, const std::string& css) {
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  auto* old = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(widget), "kit-css"));
  if (old) gtk_style_context_remove_provider(context, GTK_STYLE_PROVIDER(old));
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_set_data_full(G_OBJECT(widget), "kit-css", provider, g_object_unref);
}

}  // namespace

NativeEditor::~NativeEditor() { Destroy(); }

void NativeEditor::Destroy() {
  edit_ = nullptr;
  if (entry_) gtk_widget_destroy(entry_);
  if (text_view_) gtk_widget_destroy(text_view_);
  entry_ = text_view_ = nullptr;
}

GtkWidget* NativeEditor::Widget() const { return multi_line_ ? text_view_ : entry_; }

ui::RichEdit* NativeEditor::Current() const { return edit_ && !edit_alive_.expired() ? edit_ : nullptr; }

void NativeEditor::OnChanged(void*, NativeEditor* self) {
  ui::RichEdit* edit = self->Current();
  if (self->syncing_ || !edit) return;
  std::u16string text = self->WidgetText();
  if (text == edit->GetText()) return;
  edit->SetText(text);
}

std::u16string NativeEditor::WidgetText() const {
  if (multi_line_) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_view_));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::u16string result = os::Utf8ToUtf16(text ? text : "");
    g_free(text);
    return result;
  }
  return os::Utf8ToUtf16(gtk_entry_get_text(GTK_ENTRY(entry_)));
}

void NativeEditor::SetWidgetText(const std::u16string& text) {
  syncing_ = true;
  std::string utf8 = os::Utf16ToUtf8(text);
  if (multi_line_) {
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_view_)), utf8.c_str(), -1);
  } else {
    gtk_entry_set_text(GTK_ENTRY(entry_), utf8.c_str());
    gtk_editable_set_position(GTK_EDITABLE(entry_), -1);
  }
  syncing_ = false;
}

void NativeEditor::ApplyLook() {
  ui::RichEdit* edit = Current();
  GtkWidget* widget = Widget();
  if (!edit || !widget) return;
  const ui::FontInfo& font = ui::GlobalManager::GetFont(edit->GetFont());
  std::string css = "* { background: transparent; background-image: none; border: none; box-shadow: none; "
                    "outline: none; padding: 0; margin: 0; min-height: 0; min-width: 0; ";
  css += "font-family: \"" + HostFontFamily(font.name) + "\"; ";
  css += "font-size: " + std::to_string(std::max(1, font.size)) + "px; ";
  css += font.bold ? "font-weight: bold; " : "font-weight: normal; ";
  css += "color: " + CssColor(ui::GlobalManager::ParseColor(edit->GetTextColor())) + "; } ";
  css += "selection { background: #3390FF; color: white; }";
  SetCss(widget, css);
  if (multi_line_) {
    gtk_text_view_set_editable(GTK_TEXT_VIEW(text_view_), !edit->IsReadOnly());
  } else {
    gtk_editable_set_editable(GTK_EDITABLE(entry_), !edit->IsReadOnly());
    gtk_entry_set_has_frame(GTK_ENTRY(entry_), FALSE);
    UINT style = edit->GetTextStyle();
    gtk_entry_set_alignment(GTK_ENTRY(entry_), (style & ui::kTextCenter) ? 0.5f : (style & ui::kTextRight) ? 1.0f : 0.0f);
  }
}

void NativeEditor::Attach(ui::RichEdit* edit) {
  if (Current() == edit) return;
  Detach();
  if (!edit) return;
  edit_ = edit;
  edit_alive_ = edit->GetWeakFlag();
  multi_line_ = edit->IsMultiLine();
  GtkWidget*& widget = multi_line_ ? text_view_ : entry_;
  if (!widget) {
    if (multi_line_) {
      widget = gtk_text_view_new();
      gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(widget), GTK_WRAP_WORD_CHAR);
      g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), "changed", G_CALLBACK(OnChanged), this);
    } else {
      widget = gtk_entry_new();
      gtk_entry_set_width_chars(GTK_ENTRY(widget), 1);
      g_signal_connect(widget, "changed", G_CALLBACK(OnChanged), this);
    }
    gtk_fixed_put(GTK_FIXED(container_), widget, 0, 0);
    // A disabled window's editor takes no pointer input either.
    g_signal_connect(widget, "event", G_CALLBACK(+[](GtkWidget* w, GdkEvent* event, gpointer) -> gboolean {
                       return FilterNativeChildInput(w, event);
                     }), nullptr);
  }
  ApplyLook();
  SetWidgetText(edit->GetText());
  placed_ = ui::UiRect();
  // Sizes are known once the widget is shown.
  gtk_widget_show(widget);
  Sync();
  gtk_widget_grab_focus(widget);
  if (!multi_line_) gtk_editable_set_position(GTK_EDITABLE(entry_), -1);
}

void NativeEditor::Detach() {
  edit_ = nullptr;
  edit_alive_.reset();
  if (entry_) gtk_widget_hide(entry_);
  if (text_view_) gtk_widget_hide(text_view_);
}

ui::UiRect NativeEditor::TextRect() const {
  ui::RichEdit* edit = Current();
  if (!edit) return ui::UiRect();
  ui::UiRect rect = edit->GetPos();
  rect.Deflate(edit->GetTextPadding());
  return rect;
}

void NativeEditor::Sync() {
  ui::RichEdit* edit = Current();
  GtkWidget* widget = Widget();
  if (!edit || !widget) return;
  if (!edit->IsVisible()) {
    Detach();
    return;
  }
  ui::UiRect rect = TextRect();
  if (!(rect == placed_)) {
    placed_ = rect;
    int height = rect.GetHeight();
    int y = rect.top;
    if (!multi_line_) {
      // A single line sits where the kit would draw it: centred, or at the top
      // or bottom as the box's alignment says.
      int natural = 0;
      gtk_widget_get_preferred_height(widget, nullptr, &natural);
      natural = natural > 0 ? std::min(natural, height) : height;
      UINT style = edit->GetTextStyle();
      if (style & ui::kTextVCenter) y += (height - natural) / 2;
      else if (style & ui::kTextBottom) y += height - natural;
      height = natural;
    }
    gtk_fixed_move(GTK_FIXED(container_), widget, rect.left, y);
    gtk_widget_set_size_request(widget, std::max(1, rect.GetWidth()), std::max(1, height));
  }
  if (!syncing_ && WidgetText() != edit->GetText()) SetWidgetText(edit->GetText());
}

bool NativeEditor::TakesKey(unsigned key) const {
  ui::RichEdit* edit = Current();
  if (!edit) return false;
  if (key == VK_RETURN) return multi_line_ && edit->IsWantReturn() && !edit->IsReadOnly();
  if (key == VK_ESCAPE || key == VK_TAB) return false;
  return true;
}

}  // namespace uigtk
