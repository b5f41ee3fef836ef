#include "platform/log/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace logkit {

void Write(Level level, std::string_view text) {
  static std::mutex lock;
  static const char* const kNames[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "ALARM", "FATAL"};
  std::lock_guard<std::mutex> guard(lock);
  std::string line = fmt::format("{} {}\n", kNames[static_cast<int>(level)], text);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace logkit
