// The text part of one log line, made safe to write as one line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace logkit {

// The longest text a line carries, its cut mark included; with the time
// stamp, level and thread in front a line stays within 4 KB.
constexpr std::size_t kLineTextLimit = 4032;

// `text` as it is written: bytes that are no UTF-8 become U+FFFD; CR, LF and
// tab become \r, \n and \t, every other C0 and C1 control \xNN (so no logged
// text can start a line of its own); a text longer than `limit` is cut at a
// character and ends with " [cut N bytes]", N the bytes of `text` left out.
std::string LineText(std::string_view text, std::size_t limit = kLineTextLimit);

}  // namespace logkit
