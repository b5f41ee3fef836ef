/*
 * Keeps the text of an edit box and changes it from typed characters, keys and calls by code.
 * Edits pass through ChangeText, which applies the length limit, repaints and raises
 * kEventTextChange; text from the layout is stored directly. Editing takes place at the end of the
 * text, as no caret or selection is kept here.
 */
#include "platform/ui/control/rich_edit.h"

#include "platform/ui/core/global_manager.h"
#include "platform/ui/core/values.h"

namespace ui {

namespace {
constexpr WPARAM kVkBack = 0x08;
constexpr WPARAM kVkReturn = 0x0D;
}  // namespace

void RichEdit::ChangeText(std::u16string text) {
  // A negative limit means no limit. The limit counts UTF-16 units and cuts from the end: with a
  // limit of 5, "abcd" plus "xyz" becomes "abcdx".
  if (limit_ >= 0 && static_cast<int>(text.size()) > limit_) text.resize(limit_);
  text_ = std::move(text);
  Invalidate();
  SendEvent(kEventTextChange);
}

void RichEdit::SetText(const std::u16string& text) { ChangeText(text); }

void RichEdit::ReplaceSel(const std::u16string& text) {
  if (read_only_) return;
  // Appends to the end. Read-only blocks this path, while SetText still works for code.
  ChangeText(text_ + text);
}

int RichEdit::GetLineCount() const {
  if (!laid_out_ || rect_.IsRectEmpty()) return 0;
  int width = rect_.GetWidth() - text_padding_.left - text_padding_.right;
  int lines = 0;
  size_t start = 0;
  while (true) {
    size_t end = text_.find(u'\n', start);
    std::u16string line = text_.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    int line_width = GetTextMeasurer()->MeasureText(line, font_, kTextSingleLine, 0).cx;
    // A line that is too wide counts as its width divided by the box width, rounded up: 250 in a
    // box of 100 gives (250 + 99) / 100 = 3. This is an estimate from widths alone, without regard
    // to word breaks. An empty line counts as 1.
    lines += (multi_line_ && width > 0 && line_width > width) ? (line_width + width - 1) / width : 1;
    if (end == std::u16string::npos || !multi_line_) break;
    start = end + 1;
  }
  return lines;
}

void RichEdit::HandleMessage(EventArgs& msg) {
  if (!enabled_) return;
  if (msg.Type == kEventChar) {
    if (read_only_) return;
    char16_t c = msg.chKey;
    // Enter and Backspace also arrive as key-down events, so handling them here would apply them
    // twice.
    if (c == u'\r' || c == u'\n' || c == 0x08) return;  // handled as keys
    if (c >= 0x20) ReplaceSel(std::u16string(1, c));
    return;
  }
  if (msg.Type == kEventKeyDown) {
    if (msg.wParam == kVkBack && !read_only_ && !text_.empty()) {
      std::u16string text = text_;
      text.pop_back();
      ChangeText(std::move(text));
    } else if (msg.wParam == kVkReturn) {
      // Enter adds a line break only if the box is multi-line, wants it and is writable; in other
      // cases it is reported as kEventReturn.
      if (multi_line_ && want_return_ && !read_only_) ReplaceSel(u"\n");
      else SendEvent(kEventReturn);
    }
    return;
  }
  Control::HandleMessage(msg);
}

void RichEdit::SetAttribute(const std::u16string& name, const std::u16string& value) {
  if (name == u"prompttext") {
    prompt_ = value;
  } else if (name == u"readonly") {
    read_only_ = ParseBool(value);
  } else if (name == u"multiline") {
    multi_line_ = ParseBool(value);
    // Single-line and word-break are exchanged when turning multi-line on, so that the painted
    // text can wrap.
    text_style_ = multi_line_ ? (text_style_ & ~kTextSingleLine) | kTextWordBreak : text_style_ | kTextSingleLine;
  } else if (name == u"wantreturn") {
    want_return_ = ParseBool(value);
  } else if (name == u"limittext") {
    if (auto v = ParseInt(value)) limit_ = *v;
  } else if (name == u"vscrollbar" || name == u"hscrollbar" || name == u"autovscroll" ||
             name == u"autohscroll" || name == u"wanttab" || name == u"password" || name == u"number" ||
             name == u"promptmode") {
    // Editing details of the native box.
  } else if (name == u"text") {
    text_ = value;  // the layout's initial text raises no event
  } else {
    Control::SetAttribute(name, value);
  }
}

void RichEdit::Paint(IRenderContext* render, const UiRect& rcPaint) {
  Control::Paint(render, rcPaint);
  // The prompt shows only while the box is empty and unfocused, so it disappears as soon as the
  // user enters the box.
  if (render && text_.empty() && !prompt_.empty() && !IsFocused()) {
    UiRect text_rect = rect_;
    text_rect.Deflate(text_padding_);
    render->DrawText(prompt_, text_rect, GlobalManager::ParseColor(GetTextColor(u"prompttextcolor")), font_,
                     text_style_, alpha_);
  }
}

}  // namespace ui
