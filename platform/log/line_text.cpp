#include "platform/log/line_text.h"

#include <fmt/format.h>

#include <algorithm>

namespace logkit {
namespace {

// Room kept for the cut mark: " [cut " + up to 20 digits + " bytes]".
constexpr std::size_t kMarkRoom = 34;

// The length of the UTF-8 sequence at `at` and its code point; 0 when the
// bytes there are no valid sequence.
std::size_t DecodeAt(std::string_view text, std::size_t at, char32_t& code) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  code = length == 1 ? lead : length == 2 ? lead & 0x1f : length == 3 ? lead & 0x0f : lead & 0x07;
  for (std::size_t k = 1; k < length; ++k) {
    unsigned char next = static_cast<unsigned char>(text[at + k]);
    if ((next >> 6) != 2) return 0;
    code = (code << 6) | (next & 0x3f);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

// What one character becomes in the line.
std::string Piece(std::string_view text, std::size_t at, std::size_t length, char32_t code) {
  if (length == 0) return "\xef\xbf\xbd";  // U+FFFD
  switch (code) {
    case U'\r': return "\\r";
    case U'\n': return "\\n";
    case U'\t': return "\\t";
    default: break;
  }
  if (code < 0x20 || (code >= 0x80 && code <= 0x9f)) return fmt::format("\\x{:02X}", static_cast<unsigned>(code));
  return std::string(text.substr(at, length));
}

}  // namespace

std::string LineText(std::string_view text, std::size_t limit) {
  const std::size_t cut_limit = limit - std::min(limit, kMarkRoom);
  std::string out;
  out.reserve(std::min(text.size(), limit) + 8);
  // Where the text is cut should it not fit whole: the last character end
  // that leaves room for the mark.
  std::size_t cut_at = 0;
  std::size_t cut_size = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t code = 0;
    std::size_t length = DecodeAt(text, at, code);
    out += Piece(text, at, length, code);
    at += length == 0 ? 1 : length;
    if (out.size() > limit) {
      out.resize(cut_size);
      return out + fmt::format(" [cut {} bytes]", text.size() - cut_at);
    }
    if (out.size() <= cut_limit) {
      cut_at = at;
      cut_size = out.size();
    }
  }
  return out;
}

}  // namespace logkit
