// Text: conversions between UTF-16 (the program's wide text), UTF-8 and the
// ANSI code page, and the Windows rules for comparing names ignoring case.
//
// Conversions never throw and never fail: invalid UTF-8 or ANSI input becomes
// U+FFFD, a lone surrogate becomes U+FFFD, and a character that the ANSI code
// page lacks becomes '?', as WideCharToMultiByte does without flags.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/win_types.h"

namespace os {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

// The ANSI ("system") code page: setting "code_page", 936 (GBK) by default.
unsigned AnsiCodePage();
std::u16string AnsiToUtf16(std::string_view ansi);
std::string Utf16ToAnsi(std::u16string_view text);
// At most `max_bytes` bytes of ANSI text, cut at the last whole character.
std::string Utf16ToAnsiBounded(std::u16string_view text, std::size_t max_bytes);

// Any code page: 65001 is UTF-8, 0 (CP_ACP) and 3 (CP_THREAD_ACP) the ANSI one.
std::u16string CodePageToUtf16(unsigned code_page, std::string_view bytes);
std::string Utf16ToCodePage(unsigned code_page, std::u16string_view text);

// UTF-16 code units as little-endian byte pairs (files, registry data), and
// back (an odd last byte is dropped). No code unit is checked or changed.
std::string Utf16ToLeBytes(std::u16string_view text);
std::u16string LeBytesToUtf16(std::string_view bytes);

// The value of a hexadecimal digit (either case), else -1.
int HexDigitValue(char32_t c);
// Appends one code point (at most U+10FFFF, not a surrogate) as UTF-8.
void AppendUtf8(std::string& out, char32_t code_point);

// Windows' ordinal case-insensitive rules: each UTF-16 code unit is compared
// after its simple upper-case mapping; the result never depends on the locale.
char16_t UpcaseChar(char16_t c);
std::u16string Upcase(std::u16string_view text);
std::u16string Downcase(std::u16string_view text);
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCaseAscii(std::string_view a, std::string_view b);

// Ordering for maps keyed by names that compare ignoring case.
struct LessNoCase {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const {
    return CompareNoCase(a, b) < 0;
  }
};

}  // namespace os

// The Win32 converter calls, with their Windows behaviour on lengths: a size of
// -1 means "NUL-terminated, terminator included"; an output size of 0 asks for
// the size needed; a buffer that is too small gives 0 and
// ERROR_INSUFFICIENT_BUFFER, holding the whole characters that fit.
#define CP_ACP 0
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

UINT GetACP();
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR input, int input_bytes,
                        LPWSTR output, int output_chars);
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR input, int input_chars,
                        LPSTR output, int output_bytes, LPCSTR default_char,
                        BOOL* used_default_char);
