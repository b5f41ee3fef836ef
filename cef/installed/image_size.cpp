// The size of a picture, read from its header bytes.
#include <cstdint>
#include <string>

#include "cef/installed/install_ravuzuz.h"
#include "platform/os/files.h"
#include "platform/os/text.h"

std::string WideToAnsi(std::u16string_view text) { return os::Utf16ToAnsi(text); }

namespace {

enum class Kind { kNone, kGif, kJpeg, kPng, kBmp };

// Goes by the last three characters, so the path must have at least three, which ReadImageSize
// checks first. "jpeg" is seen as "peg", and its middle "e" tells it from "png".
Kind KindOfPath(std::u16string_view path) {
  std::size_t n = path.size();
  char16_t last = path[n - 1], middle = path[n - 2], first = path[n - 3];
  if (last == u'f' && first == u'g') return Kind::kGif;
  if (last == u'g' && first == u'j') return Kind::kJpeg;
  if (last == u'g' && first == u'p') return middle == u'e' ? Kind::kJpeg : Kind::kPng;
  if (last == u'p' && first == u'b') return Kind::kBmp;
  return Kind::kNone;
}

// Starts at the last byte, the most significant: 40 01 (hex) gives 0x0140, or 320. The cast to an
// unsigned byte keeps values from 0x80 up from being sign-extended.
std::uint32_t Little(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}
std::uint32_t Big(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

}  // namespace

ImageSize ReadImageSize(std::u16string_view path) {
  ImageSize size;
  if (path.size() < 3) return size;
  Kind kind = KindOfPath(path);
  std::string bytes;
  if (kind == Kind::kNone || !os::ReadWholeFile(path, bytes)) return size;

  // Offsets count from the start of the marker, not of the file.
  struct Layout {
    char marker[2];
    std::size_t width_at, height_at;
    int field_bytes;
    bool big_endian;
  };
  Layout layout{};
  switch (kind) {
    case Kind::kGif: layout = {{'\x00', '\x2C'}, 6, 8, 2, false}; break;
    // A JPEG frame header stores height before width, hence 5 for the height and 7 for the width.
    case Kind::kJpeg: layout = {{'\xFF', '\xC0'}, 7, 5, 2, true}; break;
    case Kind::kPng: layout = {{'I', 'H'}, 4, 8, 4, true}; break;
    case Kind::kBmp: layout = {{'\x28', '\x00'}, 4, 8, 4, false}; break;
    case Kind::kNone: return size;
  }
  // The explicit length 2 matters because some markers contain a zero byte, which would end a C
  // string.
  std::size_t marker = bytes.find(std::string_view(layout.marker, 2));
  if (marker == std::string::npos) return size;
  auto field = [&](std::size_t offset, int& out) {
    std::size_t at = marker + offset;
    // A field reaching past the end keeps its 0. With a PNG marker at 12, the width needs 20 bytes
    // and the height 24.
    if (at + layout.field_bytes > bytes.size()) return;
    out = static_cast<int>(layout.big_endian ? Big(bytes, at, layout.field_bytes)
                                             : Little(bytes, at, layout.field_bytes));
  };
  field(layout.width_at, size.width);
  field(layout.height_at, size.height);
  return size;
}
