/*
 * Turns attribute text into typed values and converts strings between UTF-16 and UTF-8. The number
 * parsers trim the text, narrow it to ASCII and hand it to std::from_chars, which ignores the
 * locale; text that does not fit the form completely yields nullopt instead of a partial value.
 * Rectangles and sizes go through a shared comma splitter built on ParseInt. Booleans and
 * attribute lists have no error result: unknown words read as false, and a malformed list keeps
 * the pairs read before the fault. Nothing here holds state between calls.
 */
#include "platform/ui/core/values.h"

#include <charconv>

#include "platform/os/text.h"

namespace ui {
namespace {

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t' || text.front() == u'\n' ||
                           text.front() == u'\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t' || text.back() == u'\n' ||
                           text.back() == u'\r'))
    text.remove_suffix(1);
  return text;
}

// One character outside ASCII empties the whole result; the callers' checks for an empty string
// then turn that into a failed parse.
std::string Ascii(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c > 0x7F) return std::string();
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::vector<int> ParseInts(std::u16string_view text, bool& ok) {
  std::vector<int> values;
  ok = true;
  size_t start = 0;
  // The `<=` lets a trailing comma produce one last empty part, so "1,2," fails instead of passing
  // as two values. Empty text fails in the same way.
  while (start <= text.size()) {
    size_t comma = text.find(u',', start);
    std::u16string_view part = text.substr(start, comma == std::u16string_view::npos ? text.npos : comma - start);
    auto value = ParseInt(part);
    if (!value) {
      ok = false;
      return values;
    }
    values.push_back(*value);
    if (comma == std::u16string_view::npos) break;
    start = comma + 1;
  }
  return values;
}

}  // namespace

std::optional<int> ParseInt(std::u16string_view text) {
  std::string ascii = Ascii(Trim(text));
  if (ascii.empty()) return std::nullopt;
  int value = 0;
  auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  // Checking `end` refuses leftovers such as "12px"; `error` covers text without digits and values
  // too large for int.
  if (error != std::errc() || end != ascii.data() + ascii.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseDouble(std::u16string_view text) {
  std::string ascii = Ascii(Trim(text));
  if (ascii.empty()) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (error != std::errc() || end != ascii.data() + ascii.size()) return std::nullopt;
  return value;
}

std::optional<UiRect> ParseRect(std::u16string_view text) {
  bool ok = false;
  auto values = ParseInts(text, ok);
  if (!ok || values.empty() || values.size() > 4) return std::nullopt;
  // Fills up the missing trailing parts, so "4,2" becomes (4,2,0,0).
  values.resize(4, 0);
  return UiRect(values[0], values[1], values[2], values[3]);
}

std::optional<UiSize> ParseSize(std::u16string_view text) {
  bool ok = false;
  auto values = ParseInts(text, ok);
  if (!ok || values.size() != 2) return std::nullopt;
  return UiSize(values[0], values[1]);
}

bool ParseBool(std::u16string_view text) {
  text = Trim(text);
  return text == u"true" || text == u"1" || text == u"TRUE" || text == u"True";
}

std::optional<uint32_t> ParseArgb(std::u16string_view text) {
  text = Trim(text);
  // The lengths include the '#': 7 for six digits, 9 for eight.
  if (text.size() != 7 && text.size() != 9) return std::nullopt;
  if (text.front() != u'#') return std::nullopt;
  std::string hex = Ascii(text.substr(1));
  uint32_t value = 0;
  auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  if (hex.empty() || error != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
  // Six digits carry no alpha, so it is set to opaque: "#FF8000" becomes 0xFFFF8000.
  if (hex.size() == 6) value |= 0xFF000000u;
  return value;
}

AttributeList ParseAttributeList(std::u16string_view text) {
  AttributeList list;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r')) ++i;
    size_t name_start = i;
    while (i < text.size() && text[i] != u'=' && text[i] != u' ') ++i;
    std::u16string name(Trim(text.substr(name_start, i - name_start)));
    while (i < text.size() && text[i] == u' ') ++i;
    // A name without '=' ends the parse: "a='1' b c='2'" returns just the pair for a.
    if (i >= text.size() || text[i] != u'=') break;
    ++i;
    while (i < text.size() && text[i] == u' ') ++i;
    if (i >= text.size() || (text[i] != u'"' && text[i] != u'\'')) break;
    // The value runs to the next quote of the same kind, so the other kind may appear inside it.
    // There are no escapes.
    char16_t quote = text[i++];
    size_t value_start = i;
    while (i < text.size() && text[i] != quote) ++i;
    std::u16string value(text.substr(value_start, i - value_start));
    // Steps over the closing quote. When it is missing, the value has run to the end of the text
    // and is still added.
    if (i < text.size()) ++i;
    if (!name.empty()) list.emplace_back(std::move(name), std::move(value));
  }
  return list;
}

std::vector<std::u16string> SplitBlank(std::u16string_view text) {
  std::vector<std::u16string> parts;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == u' ') ++i;
    size_t start = i;
    while (i < text.size() && text[i] != u' ') ++i;
    if (i > start) parts.emplace_back(text.substr(start, i - start));
  }
  return parts;
}

std::u16string U16(std::string_view utf8) { return os::Utf8ToUtf16(utf8); }
std::string U8(std::u16string_view text) { return os::Utf16ToUtf8(text); }

std::u16string IntText(int value) {
  // The longest 32-bit value, "-2147483648", takes 11 characters, so to_chars has room and its
  // error can be ignored.
  char buffer[16];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  (void)error;
  return std::u16string(buffer, end);
}

}  // namespace ui
