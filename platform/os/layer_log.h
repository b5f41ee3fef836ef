// Lines the OS layer writes about its own failures.
//
// The layer does not call a logging kit: a program's logger installs itself as
// the sink (the logging kit does so as it is linked in). Without one, lines go
// to standard error as "YYYY-MM-DD HH:MM:SS.mmm LEVEL [thread] text".
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>

namespace os::layer_log {

// The levels of the logging kit, in its order.
enum class Level { kTrace = 0, kDebug, kInfo, kWarn, kError, kAlarm, kFatal };

using Sink = void (*)(Level level, std::string_view text);
// Installs `sink` for every later line (nullptr: standard error again).
void SetSink(Sink sink);

void Write(Level level, std::string_view text);
// The line written to standard error: "YYYY-MM-DD HH:MM:SS.mmm LEVEL [thread] text\n",
// local time. The logging kit writes its lines in the same form.
std::string FormatLine(Level level, std::string_view text);

template <typename... Args>
void Info(fmt::format_string<Args...> format, Args&&... args) {
  Write(Level::kInfo, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void Warn(fmt::format_string<Args...> format, Args&&... args) {
  Write(Level::kWarn, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void Error(fmt::format_string<Args...> format, Args&&... args) {
  Write(Level::kError, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace os::layer_log
