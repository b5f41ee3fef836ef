#include "platform/os/layer_log.h"

#include <fmt/chrono.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>

namespace os::layer_log {
namespace {

constexpr const char* kLevelNames[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "ALARM", "FATAL"};

std::atomic<Sink> the_sink{nullptr};

}  // namespace

void SetSink(Sink sink) { the_sink.store(sink); }

std::string FormatLine(Level level, std::string_view text) {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  return fmt::format("{:%Y-%m-%d %H:%M:%S}.{:03} {} [{}] {}\n", local, now.tv_usec / 1000,
                     kLevelNames[static_cast<int>(level)], ::gettid(), text);
}

void Write(Level level, std::string_view text) {
  if (Sink sink = the_sink.load()) {
    sink(level, text);
    return;
  }
  std::string line = FormatLine(level, text);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace os::layer_log
