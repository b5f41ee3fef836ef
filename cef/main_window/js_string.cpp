#include "cef/main_window/js_string.h"

namespace {

void AppendUnicodeEscape(std::u16string& out, char16_t c) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  out += u"\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
}

}  // namespace

std::u16string EscapeForJsString(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    switch (c) {
      case u'\\': out += u"\\\\"; break;
      case u'\'': out += u"\\'"; break;
      case u'"': out += u"\\\""; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u'\t': out += u"\\t"; break;
      case u'/':
        out += (i > 0 && text[i - 1] == u'<') ? u"\\/" : u"/";
        break;
      default:
        if (c < 0x20 || c == 0x2028 || c == 0x2029) AppendUnicodeEscape(out, c);
        else out += c;
    }
  }
  return out;
}
