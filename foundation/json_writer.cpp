// Compact JSON output. Numbers are formatted without the C library so the
// process locale (GTK sets one) never puts a decimal comma into a text.
#include <fmt/format.h>

#include <charconv>

#include "foundation/PvJsonEx.h"

namespace PvJsonEx {
namespace {

void AppendAscii(std::u16string& out, std::string_view ascii) {
  for (char c : ascii) out += static_cast<char16_t>(c);
}

template <typename Integer>
void AppendInteger(std::u16string& out, Integer number) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), number);
  AppendAscii(out, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

void AppendEscaped(std::u16string& out, std::u16string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += u'"';
  for (char16_t c : text) {
    switch (c) {
      case u'"': out += u"\\\""; break;
      case u'\\': out += u"\\\\"; break;
      case u'/': out += u"\\/"; break;
      case u'\b': out += u"\\b"; break;
      case u'\t': out += u"\\t"; break;
      case u'\n': out += u"\\n"; break;
      case u'\f': out += u"\\f"; break;
      case u'\r': out += u"\\r"; break;
      default:
        if ((c >= 1 && c <= 31) || (c >= 127 && c <= 255)) {
          out += u"\\u00";
          out += static_cast<char16_t>(kHex[c >> 4]);
          out += static_cast<char16_t>(kHex[c & 15]);
        } else {
          out += c;
        }
    }
  }
  out += u'"';
}

}  // namespace

bool ValueNull::Write(std::u16string& out, bool, int, int) const {
  out += u"null";
  return true;
}

bool ValueBool::Write(std::u16string& out, bool, int, int) const {
  out += flag_ ? u"true" : u"false";
  return true;
}

bool ValueString::Write(std::u16string& out, bool, int, int) const {
  AppendEscaped(out, text_);
  return true;
}

bool ValueLong::Write(std::u16string& out, bool, int, int) const {
  AppendInteger(out, number_);
  return true;
}

bool ValueLongLong::Write(std::u16string& out, bool, int, int) const {
  AppendInteger(out, number_);
  return true;
}

bool ValueDOUBLE::Write(std::u16string& out, bool, int, int) const {
  // Six decimals, as "%lf" writes them.
  AppendAscii(out, fmt::format("{:.6f}", number_));
  return true;
}

bool ValueArray::Write(std::u16string& out, bool pretty, int indent, int step) const {
  out += u'[';
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    if (i) out += u',';
    if (!elements_[i]->Write(out, pretty, indent, step)) return false;
  }
  out += u']';
  return true;
}

bool ValueObject::Write(std::u16string& out, bool pretty, int indent, int step) const {
  out += u'{';
  bool first = true;
  for (const auto& [key, member] : members_) {
    if (!first) out += u',';
    first = false;
    AppendEscaped(out, key);
    out += u':';
    if (!member->Write(out, pretty, indent, step)) return false;
  }
  out += u'}';
  return true;
}

std::u16string Handle::Serialize() const {
  std::u16string out;
  if (!value_ || !value_->Write(out, false, 0, 4)) return std::u16string();
  return out;
}

}  // namespace PvJsonEx
