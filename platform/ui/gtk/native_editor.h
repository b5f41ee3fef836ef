// Real text editing for the kit's rich edits: while a rich edit has the
// keyboard focus, a GTK entry (a text view for multi-line boxes) lies over
// its text area and edits its text, with selection, the clipboard and input
// methods; every change becomes the rich edit's text and its text-change
// event.
#pragma once

#include "platform/ui/base/callback.h"
#include "platform/ui/core/ui_types.h"

typedef struct _GtkWidget GtkWidget;

namespace ui {
class RichEdit;
}

namespace uigtk {

class NativeEditor {
 public:
  explicit NativeEditor(GtkWidget* container) : container_(container) {}
  ~NativeEditor();
  NativeEditor(const NativeEditor&) = delete;
  NativeEditor& operator=(const NativeEditor&) = delete;

  // Places the editor over `edit` and gives it the keyboard focus.
  void Attach(ui::RichEdit* edit);
  void Detach();
  // The rich edit being edited, or null (also once it is gone).
  ui::RichEdit* Current() const;
  // Follows the rich edit's rectangle, and its text when code set it.
  void Sync();
  // Whether the editor takes a key (editing keys, the clipboard shortcuts)
  // rather than the rich edit's model.
  bool TakesKey(unsigned key) const;
  ui::UiRect TextRect() const;
  void Destroy();
  // The entry or text view now in use (null when none is made yet).
  GtkWidget* Widget() const;

 private:
  std::u16string WidgetText() const;
  void SetWidgetText(const std::u16string& text);
  void ApplyLook();
  static void OnChanged(void* source, NativeEditor* self);

  GtkWidget* container_;
  GtkWidget* entry_ = nullptr;
  GtkWidget* text_view_ = nullptr;
  ui::RichEdit* edit_ = nullptr;
  nbase::WeakFlag edit_alive_;
  bool multi_line_ = false;
  bool syncing_ = false;
  ui::UiRect placed_;
};

}  // namespace uigtk
