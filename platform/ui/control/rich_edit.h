// A text box as a model: text, prompt, read-only, focus and text changes.
// The GTK backend hosts the native editing; key and character events from it
// (or from tests) arrive through HandleMessage.
#pragma once

#include "platform/ui/control/control.h"

namespace ui {

class RichEdit : public Control {
 public:
  std::u16string GetType() const override { return u"RichEdit"; }

  // Raises kEventTextChange on every call, also with the same text.
  void SetText(const std::u16string& text) override;
  void SetPromptText(const std::u16string& text) { prompt_ = text; Invalidate(); }
  std::u16string GetPromptText() const { return prompt_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  bool IsReadOnly() const { return read_only_; }
  bool IsMultiLine() const { return multi_line_; }
  void SetMultiLine(bool multi_line) { multi_line_ = multi_line; }
  bool IsWantReturn() const { return want_return_; }
  void SetLimitText(int limit) { limit_ = limit; }
  // Lines as laid out in the box's width; 0 before the box has a rectangle.
  int GetLineCount() const;
  // Typing: inserts at the end, as the user's caret does there.
  void ReplaceSel(const std::u16string& text);

  bool IsMouseTarget() const override { return true; }
  bool WantsFocusOnClick() const override { return true; }
  void HandleMessage(EventArgs& msg) override;
  void SetAttribute(const std::u16string& name, const std::u16string& value) override;
  void Paint(IRenderContext* render, const UiRect& rcPaint) override;

 private:
  void ChangeText(std::u16string text);

  std::u16string prompt_;
  bool read_only_ = false;
  bool multi_line_ = false;
  bool want_return_ = false;
  int limit_ = -1;
};

}  // namespace ui
