// The logging kit: one logger for the whole process.
//
// Lines are UTF-8, one per call: "YYYY-MM-DD HH:MM:SS.mmm LEVEL [thread] text".
// The text is written as LineText makes it (line_text.h): controls escaped,
// so that no text starts a line of its own, and at most 4 KB a line.
// Until the logger is started with a folder, lines go to standard error
// (standard output is reserved for the program entry's framed reply).
//
// Started, it writes into <folder>/<process>_<logger>_<YYYYMMDDhhmm>_<pid>_<index>.log,
// the name formatted "%s_%s_%04d%02d%02d%02d%02d_%s_%03u.log" from: the
// program file's name without ".exe", the logger's name "Main", the local
// date and time the file was opened, the process id, and the file's number
// in this run (000 first; a file that reaches the size limit is followed by
// the next number). Every line is flushed as it is written.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>

namespace logkit {

enum class Level { kTrace = 0, kDebug, kInfo, kWarn, kError, kAlarm, kFatal };

void Write(Level level, std::string_view text);

// The folder of the main logger, a Windows path (the program folder followed
// by "log"); it is made when missing.
void SetFolder(std::u16string_view windows_folder);
// Lines below `minimum` are dropped. Setting "log_level" (a level's name,
// "trace" to "fatal", or its number 0 to 6), when set, takes the place of
// what the program asks for.
void SetLevel(Level minimum);
// Opens the log file; false (lines keep going to standard error, the failure
// written there) when the folder cannot be made or the file opened.
bool Start();
// Closes the file; lines go to standard error again.
void Stop();
// The host path of the file being written, empty before Start.
std::string CurrentFile();

// The size limit of one file: setting "log_file_limit_kb", 100 MiB by default.
std::size_t FileLimitBytes();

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
template <typename... Args>
void Alarm(fmt::format_string<Args...> format, Args&&... args) {
  Write(Level::kAlarm, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void Fatal(fmt::format_string<Args...> format, Args&&... args) {
  Write(Level::kFatal, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace logkit
