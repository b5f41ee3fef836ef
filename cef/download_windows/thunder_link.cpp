#include "cef/download_windows/thunder_link.h"

#include "foundation/base64.h"
#include "platform/os/text.h"

bool IsThunderLink(std::u16string_view line) { return line.starts_with(kThunderPrefix); }

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    unsigned char lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    int trail = 0;
    char32_t code = 0, least = 0;
    if ((lead & 0xE0) == 0xC0) {
      trail = 1, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      trail = 2, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      trail = 3, code = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (i + trail >= bytes.size()) return false;
    for (int k = 1; k <= trail; ++k) {
      unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += trail + 1;
  }
  return true;
}

std::optional<std::u16string> DecodeThunderLink(std::u16string_view line) {
  if (!IsThunderLink(line)) return std::nullopt;
  std::string bytes = Base64DecodeW(line.substr(std::char_traits<char16_t>::length(kThunderPrefix)));
  // Payloads were made on machines of either kind: UTF-8 where it reads as
  // such, else the machine's own code page.
  std::u16string text = IsValidUtf8(bytes) ? os::Utf8ToUtf16(bytes) : os::AnsiToUtf16(bytes);
  if (text.size() < 4) return std::nullopt;
  return text.substr(2, text.size() - 4);
}
