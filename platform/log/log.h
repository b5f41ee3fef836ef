// The logging kit: one logger for the whole process.
//
// Lines are UTF-8. Until the logger is started with a folder, lines go to
// standard error (standard output is reserved for the program entry's framed
// reply).
#pragma once

#include <fmt/format.h>

#include <string_view>
#include <utility>

namespace logkit {

enum class Level { kTrace = 0, kDebug, kInfo, kWarn, kError, kAlarm, kFatal };

void Write(Level level, std::string_view text);

template <typename... Args>
void Trace(fmt::format_string<Args...> format, Args&&... args) {
  Write(Level::kTrace, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void Debug(fmt::format_string<Args...> format, Args&&... args) {
  Write(Level::kDebug, fmt::format(format, std::forward<Args>(args)...));
}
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

}  // namespace logkit
