#include "platform/os/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "platform/os/last_error.h"
#include "platform/os/settings.h"

namespace os {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// Reads one code point at `i`, advancing it; unpaired surrogates give U+FFFD.
char32_t NextCodePoint(std::u16string_view text, std::size_t& i) {
  char16_t c = text[i++];
  if (c >= 0xD800 && c <= 0xDBFF) {
    if (i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
      char32_t low = text[i++];
      return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (low - 0xDC00);
    }
    return kReplacement;
  }
  if (c >= 0xDC00 && c <= 0xDFFF) return kReplacement;
  return c;
}

// One iconv descriptor per direction and code page, per thread (iconv state is
// not shareable between threads).
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

std::string IconvName(unsigned code_page) { return "CP" + std::to_string(code_page); }

Converter* ConverterFor(unsigned code_page, bool to_unicode) {
  thread_local std::map<std::pair<unsigned, bool>, std::unique_ptr<Converter>> cache;
  auto key = std::make_pair(code_page, to_unicode);
  auto it = cache.find(key);
  if (it == cache.end()) {
    std::string name = IconvName(code_page);
    auto conv = to_unicode ? std::make_unique<Converter>("UTF-32LE", name.c_str())
                           : std::make_unique<Converter>(name.c_str(), "UTF-32LE");
    it = cache.emplace(key, std::move(conv)).first;
  }
  return it->second->ok() ? it->second.get() : nullptr;
}

std::u16string BytesToUtf16(unsigned code_page, std::string_view bytes) {
  std::u16string out;
  Converter* conv = ConverterFor(code_page, true);
  if (!conv) {
    // An unknown code page: keep ASCII, replace the rest.
    for (unsigned char c : bytes) out += c < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD';
    return out;
  }
  iconv(conv->get(), nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  char32_t buffer[256];
  while (in_left > 0) {
    char* outp = reinterpret_cast<char*>(buffer);
    size_t out_left = sizeof(buffer);
    size_t rc = iconv(conv->get(), &in, &in_left, &outp, &out_left);
    int err = errno;
    for (char32_t* p = buffer; reinterpret_cast<char*>(p) < outp; ++p) AppendUtf16(out, *p);
    if (rc == static_cast<size_t>(-1)) {
      if (err == E2BIG) continue;
      // EILSEQ: an invalid byte is replaced and skipped; EINVAL: the text ends
      // inside a character.
      AppendUtf16(out, kReplacement);
      if (err == EINVAL) break;
      ++in;
      --in_left;
      iconv(conv->get(), nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

// Converts one code point to the code page; false when the page lacks it.
bool EncodeCodePoint(Converter* conv, char32_t cp, std::string& out) {
  char* in = reinterpret_cast<char*>(&cp);
  size_t in_left = sizeof(cp);
  char buffer[16];
  char* outp = buffer;
  size_t out_left = sizeof(buffer);
  iconv(conv->get(), nullptr, nullptr, nullptr, nullptr);
  if (iconv(conv->get(), &in, &in_left, &outp, &out_left) == static_cast<size_t>(-1)) return false;
  // Flush any shift state.
  iconv(conv->get(), nullptr, nullptr, &outp, &out_left);
  out.append(buffer, outp);
  return true;
}

// Encodes text, one character at a time so that the result can be cut at a
// whole character; `max_bytes` bounds the output.
std::string Utf16ToBytes(unsigned code_page, std::u16string_view text, std::size_t max_bytes,
                         bool* lossy = nullptr) {
  std::string out;
  if (lossy) *lossy = false;
  if (code_page == CP_UTF8) {
    for (std::size_t i = 0; i < text.size();) {
      std::string one;
      AppendUtf8(one, NextCodePoint(text, i));
      if (out.size() + one.size() > max_bytes) break;
      out += one;
    }
    return out;
  }
  Converter* conv = ConverterFor(code_page, false);
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = NextCodePoint(text, i);
    std::string one;
    if (cp < 0x80) {
      one = static_cast<char>(cp);
    } else if (!conv || cp == kReplacement || !EncodeCodePoint(conv, cp, one)) {
      one = "?";
      if (lossy) *lossy = true;
    }
    if (out.size() + one.size() > max_bytes) break;
    out += one;
  }
  return out;
}

unsigned Resolve(unsigned code_page) {
  return (code_page == CP_ACP || code_page == CP_THREAD_ACP) ? AnsiCodePage() : code_page;
}

constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  std::size_t n = utf8.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char c = s[i];
    if (c < 0x80) {
      out += static_cast<char16_t>(c);
      ++i;
      continue;
    }
    int len = 0;
    char32_t cp = 0, min = 0;
    if ((c & 0xE0) == 0xC0) {
      len = 2; cp = c & 0x1F; min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3; cp = c & 0x0F; min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4; cp = c & 0x07; min = 0x10000;
    } else {
      AppendUtf16(out, kReplacement);
      ++i;
      continue;
    }
    int got = 1;
    while (got < len && i + got < n && (s[i + got] & 0xC0) == 0x80) {
      cp = (cp << 6) | (s[i + got] & 0x3F);
      ++got;
    }
    if (got < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      // A malformed sequence becomes one replacement for what was consumed.
      AppendUtf16(out, kReplacement);
      i += got;
      continue;
    }
    AppendUtf16(out, cp);
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) AppendUtf8(out, NextCodePoint(text, i));
  return out;
}

unsigned AnsiCodePage() {
  long long cp = SettingNumber("code_page", 936);
  return cp > 0 && cp < 65536 ? static_cast<unsigned>(cp) : 936;
}

std::u16string CodePageToUtf16(unsigned code_page, std::string_view bytes) {
  code_page = Resolve(code_page);
  if (code_page == CP_UTF8) return Utf8ToUtf16(bytes);
  return BytesToUtf16(code_page, bytes);
}

std::string Utf16ToCodePage(unsigned code_page, std::u16string_view text) {
  code_page = Resolve(code_page);
  if (code_page == CP_UTF8) return Utf16ToUtf8(text);
  return Utf16ToBytes(code_page, text, kUnbounded);
}

std::u16string AnsiToUtf16(std::string_view ansi) { return CodePageToUtf16(CP_ACP, ansi); }
std::string Utf16ToAnsi(std::u16string_view text) { return Utf16ToCodePage(CP_ACP, text); }

std::string Utf16ToAnsiBounded(std::u16string_view text, std::size_t max_bytes) {
  return Utf16ToBytes(AnsiCodePage(), text, max_bytes);
}

char16_t UpcaseChar(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  // Latin-1 and Latin Extended-A, Greek, Cyrillic and the full-width forms:
  // the letters that names of files, keys and values realistically hold.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
      c != 0x17F) {
    bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_upper ? (c % 2 == 0) : (c % 2 == 1)) return static_cast<char16_t>(c - 1);
    return c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 32);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 32);
  return c;
}

std::u16string Upcase(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = UpcaseChar(c);
  return out;
}

std::u16string Downcase(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    else if (c >= 0x80) {
      // The reverse of UpcaseChar for the ranges it maps.
      for (char16_t lower : {static_cast<char16_t>(c + 1), static_cast<char16_t>(c + 32),
                             static_cast<char16_t>(c + 80)}) {
        if (lower != c && UpcaseChar(lower) == c) {
          c = lower;
          break;
        }
      }
      if (c == 0x178) c = 0xFF;
    }
  }
  return out;
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    char16_t x = UpcaseChar(a[i]), y = UpcaseChar(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string Utf16ToLeBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

std::u16string LeBytesToUtf16(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return text;
}

int HexDigitValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
  return -1;
}

}  // namespace os

UINT GetACP() { return os::AnsiCodePage(); }

int MultiByteToWideChar(UINT code_page, DWORD, LPCSTR input, int input_bytes, LPWSTR output,
                        int output_chars) {
  if (!input || input_bytes == 0 || input_bytes < -1 || output_chars < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::size_t len = input_bytes == -1 ? std::strlen(input) + 1 : static_cast<std::size_t>(input_bytes);
  std::u16string wide = os::CodePageToUtf16(code_page, std::string_view(input, len));
  if (output_chars == 0) return static_cast<int>(wide.size());
  if (wide.size() > static_cast<std::size_t>(output_chars)) {
    // Whole characters that fit, as Windows leaves them.
    std::size_t fit = static_cast<std::size_t>(output_chars);
    if (fit > 0 && wide[fit - 1] >= 0xD800 && wide[fit - 1] <= 0xDBFF) --fit;
    std::memcpy(output, wide.data(), fit * sizeof(char16_t));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(output, wide.data(), wide.size() * sizeof(char16_t));
  return static_cast<int>(wide.size());
}

int WideCharToMultiByte(UINT code_page, DWORD, LPCWSTR input, int input_chars, LPSTR output,
                        int output_bytes, LPCSTR, BOOL* used_default_char) {
  if (!input || input_chars == 0 || input_chars < -1 || output_bytes < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::size_t len = 0;
  if (input_chars == -1) {
    while (input[len]) ++len;
    ++len;
  } else {
    len = static_cast<std::size_t>(input_chars);
  }
  std::u16string_view text(input, len);
  unsigned cp = os::Resolve(code_page);
  bool lossy = false;
  std::string narrow = os::Utf16ToBytes(cp, text, os::kUnbounded, &lossy);
  if (used_default_char) *used_default_char = lossy ? TRUE : FALSE;
  if (output_bytes == 0) return static_cast<int>(narrow.size());
  if (narrow.size() > static_cast<std::size_t>(output_bytes)) {
    // The buffer keeps the whole characters that fit, as Windows leaves it.
    std::string fit = os::Utf16ToBytes(cp, text, static_cast<std::size_t>(output_bytes));
    std::memcpy(output, fit.data(), fit.size());
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(output, narrow.data(), narrow.size());
  return static_cast<int>(narrow.size());
}
