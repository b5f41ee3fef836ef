/*
 * Converts between bytes and Base64 text, three bytes to four characters. The string functions
 * size a buffer for the worst case, let a buffer function fill it, and cut it to the returned
 * count. Both decoders, narrow and wide, share one template that reads characters through a
 * callback. Decoding reports no error: it stops at the first character it cannot use and returns
 * what it has so far.
 */
#include "foundation/base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The -1 for '=' and for anything else outside the alphabet is what ends decoding.
int Sextet(unsigned c) {
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Decodes any sequence of character codes; `at(i)` gives the i-th code.
template <typename At>
int DecodeGroups(std::size_t length, At at, unsigned char* out) {
  int count = 0;
  for (std::size_t i = 0; i < length; i += 4) {
    // Positions past the end also give -1, so a last group without padding ends just like a padded
    // one.
    auto sextet = [&](std::size_t k) { return i + k < length ? Sextet(at(i + k)) : -1; };
    int a = sextet(0), b = sextet(1);
    if (a < 0 || b < 0) break;
    // "TWE=" has the values 19, 22 and 4: the first byte is 76 | 1 = 77, the second 96 | 1 = 97,
    // then '=' stops it at two bytes.
    out[count++] = static_cast<unsigned char>((a << 2) | (b >> 4));
    int c = sextet(2);
    if (c < 0) break;
    out[count++] = static_cast<unsigned char>(((b & 0x0F) << 4) | (c >> 2));
    int d = sextet(3);
    if (d < 0) break;
    out[count++] = static_cast<unsigned char>(((c & 0x03) << 6) | d);
  }
  return count;
}

}  // namespace

int Base64EncodeBuffer(const unsigned char* bytes, int length, char* out) {
  int n = 0;
  for (int i = 0; i < length; i += 3) {
    // The bytes "Ma" give 0x4D6100, which splits into 19, 22 and 4, so "TWE" and one '='. Bytes
    // past the end stay zero.
    unsigned v = static_cast<unsigned>(bytes[i]) << 16;
    if (i + 1 < length) v |= static_cast<unsigned>(bytes[i + 1]) << 8;
    if (i + 2 < length) v |= bytes[i + 2];
    out[n++] = kAlphabet[(v >> 18) & 0x3F];
    out[n++] = kAlphabet[(v >> 12) & 0x3F];
    out[n++] = i + 1 < length ? kAlphabet[(v >> 6) & 0x3F] : '=';
    out[n++] = i + 2 < length ? kAlphabet[v & 0x3F] : '=';
  }
  return n;
}

std::string Base64EncodeText(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = Base64EncodeBuffer(reinterpret_cast<const unsigned char*>(bytes.data()),
                             static_cast<int>(bytes.size()), out.data());
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  std::string plain = Base64EncodeText(bytes);
  std::string out;
  out.reserve(plain.size() + plain.size() / 38 + 2);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    out += plain[i];
    // The break also follows a full last line: 57 input bytes give 76 characters and then a line
    // break.
    if ((i + 1) % 76 == 0) out += "\r\n";
  }
  return out;
}

int Base64DecodeBuffer(const char* text, int length, unsigned char* out) {
  // A negative length would turn into a huge unsigned one in the cast below.
  if (length <= 0) return 0;
  return DecodeGroups(static_cast<std::size_t>(length),
                      [text](std::size_t i) { return static_cast<unsigned char>(text[i]); }, out);
}

std::string Base64DecodeText(std::string_view text) {
  std::string out(3 * ((text.size() + 3) / 4), '\0');
  int n = Base64DecodeBuffer(text.data(), static_cast<int>(text.size()),
                             reinterpret_cast<unsigned char*>(out.data()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string Base64DecodeW(std::u16string_view text) {
  // Line breaks have to go first, because groups are taken by position and a break inside one
  // would end decoding.
  std::u16string kept;
  kept.reserve(text.size());
  for (char16_t c : text)
    if (c != u'\r' && c != u'\n') kept += c;
  std::string out(3 * ((kept.size() + 3) / 4), '\0');
  // Codes are passed at full width; cut to a byte, U+0141 would pass for 'A'.
  int n = DecodeGroups(kept.size(), [&kept](std::size_t i) { return static_cast<unsigned>(kept[i]); },
                       reinterpret_cast<unsigned char*>(out.data()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}
