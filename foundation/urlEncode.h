#pragma once

#include <string>
#include <string_view>

// Each byte in turn: ASCII letters and digits unchanged; space, tab, line
// feed, vertical tab, form feed and carriage return become '+'; every other
// byte becomes '%' and two upper-case hex digits.
std::string UrlEncode(std::string_view bytes);
