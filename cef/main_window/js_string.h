// Text placed inside a single-quoted JavaScript string literal of a script
// the program runs in a page.
#pragma once

#include <string>
#include <string_view>

// Escapes backslash, both quotes, line ends and other control characters,
// U+2028 and U+2029 (line ends to JavaScript), and "</" (so the text can
// never close a script element), so that the page gets the text unchanged.
std::u16string EscapeForJsString(std::u16string_view text);
