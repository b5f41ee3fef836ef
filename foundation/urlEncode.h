#pragma once

#include <string>
#include <string_view>

// Each byte in turn: ASCII letters and digits unchanged; a space becomes '+';
// every other byte, line ends and tabs included, becomes '%' and two
// upper-case hex digits, so the server reads back exactly the text sent.
std::string UrlEncode(std::string_view bytes);
