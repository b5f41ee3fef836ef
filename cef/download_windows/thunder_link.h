// "thunder://" links: a Base64 payload that wraps the real link as
// "AA<link>ZZ".
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr char16_t kThunderPrefix[] = u"thunder://";

// Whether the line is a "thunder://" link (case-sensitive, at its start).
bool IsThunderLink(std::u16string_view line);

// The link inside a "thunder://" line: the payload after the prefix,
// Base64-decoded (line ends skipped), read as UTF-8 when it is valid UTF-8,
// else in the ANSI code page, without its first two and last two characters.
// None when the decoded text is shorter than four characters.
std::optional<std::u16string> DecodeThunderLink(std::u16string_view line);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
