#include "platform/log/log.h"

#include <fmt/chrono.h>
#include <fmt/printf.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/log/line_text.h"
#include "platform/os/files.h"
#include "platform/os/layer_log.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"

namespace logkit {
namespace {

constexpr const char* kLevelNames[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "ALARM", "FATAL"};
constexpr const char* kLoggerName = "Main";

struct Logger {
  std::mutex lock;
  std::u16string folder;
  Level level = Level::kTrace;
  std::FILE* file = nullptr;  // null: standard error
  std::string path;
  std::string host_folder;
  std::size_t written = 0;
  unsigned index = 0;
};

Logger& TheLogger() {
  static auto* logger = new Logger;  // never destroyed: lines may come during exit
  return *logger;
}

std::tm LocalNow() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  return local;
}

Level EffectiveLevel(Level asked) {
  std::string text = os::Setting("log_level", "");
  if (text.empty()) return asked;
  for (int i = 0; i < 7; ++i)
    if (os::EqualsNoCaseAscii(text, kLevelNames[i]) || text == std::to_string(i))
      return static_cast<Level>(i);
  return asked;
}

std::string ProcessName() {
  std::string path = os::ExecutableHostPath();
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (name.size() > 4 && os::EqualsNoCaseAscii(std::string_view(name).substr(name.size() - 4), ".exe"))
    name.resize(name.size() - 4);
  return name;
}

void WriteToStandardError(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Opens the next file of the run; the lock is held.
bool OpenNextFile(Logger& logger) {
  std::tm local = LocalNow();
  std::string name = fmt::sprintf("%s_%s_%04d%02d%02d%02d%02d_%s_%03u.log", ProcessName(),
                                  kLoggerName, local.tm_year + 1900, local.tm_mon + 1,
                                  local.tm_mday, local.tm_hour, local.tm_min,
                                  std::to_string(::getpid()), logger.index);
  std::string path = logger.host_folder + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "ae");
  if (!file) {
    WriteToStandardError(fmt::format("ERROR logging kit: cannot open {}: {}\n", path,
                                     std::strerror(errno)));
    return false;
  }
  if (logger.file) std::fclose(logger.file);
  logger.file = file;
  logger.path = path;
  logger.written = 0;
  ++logger.index;
  return true;
}

static_assert(static_cast<int>(os::layer_log::Level::kFatal) == static_cast<int>(Level::kFatal));
// The OS layer's lines come here once this file is linked in.
void WriteLayerLine(os::layer_log::Level level, std::string_view text) { Write(static_cast<Level>(level), text); }
[[maybe_unused]] const bool kTakesLayerLines = (os::layer_log::SetSink(&WriteLayerLine), true);

}  // namespace

std::size_t FileLimitBytes() {
  long long kib = os::SettingNumber("log_file_limit_kb", 100 * 1024);
  return static_cast<std::size_t>(kib > 0 ? kib : 100 * 1024) * 1024;
}

void SetFolder(std::u16string_view windows_folder) {
  Logger& logger = TheLogger();
  std::lock_guard<std::mutex> guard(logger.lock);
  logger.folder = std::u16string(windows_folder);
}

void SetLevel(Level minimum) {
  Logger& logger = TheLogger();
  std::lock_guard<std::mutex> guard(logger.lock);
  logger.level = minimum;
}

bool Start() {
  Logger& logger = TheLogger();
  std::u16string folder;
  {
    std::lock_guard<std::mutex> guard(logger.lock);
    folder = logger.folder;
  }
  // Outside the lock: the layer's calls may log their own failures.
  auto host = folder.empty() ? std::nullopt : os::HostPath(folder);
  if (!host || !os::CreateHostFolderTree(*host)) {
    WriteToStandardError(fmt::format("ERROR logging kit: cannot use the log folder \"{}\"\n",
                                     os::Utf16ToUtf8(folder)));
    return false;
  }
  std::lock_guard<std::mutex> guard(logger.lock);
  logger.host_folder = *host;
  logger.index = 0;
  return OpenNextFile(logger);
}

void Stop() {
  Logger& logger = TheLogger();
  std::lock_guard<std::mutex> guard(logger.lock);
  if (logger.file) std::fclose(logger.file);
  logger.file = nullptr;
  logger.path.clear();
}

std::string CurrentFile() {
  Logger& logger = TheLogger();
  std::lock_guard<std::mutex> guard(logger.lock);
  return logger.path;
}

void Write(Level level, std::string_view text) {
  Logger& logger = TheLogger();
  Level minimum;
  {
    std::lock_guard<std::mutex> guard(logger.lock);
    minimum = logger.level;
  }
  if (level < EffectiveLevel(minimum)) return;
  std::string line = os::layer_log::FormatLine(static_cast<os::layer_log::Level>(level), LineText(text));
  std::lock_guard<std::mutex> guard(logger.lock);
  if (!logger.file) {
    WriteToStandardError(line);
    return;
  }
  if (logger.written > 0 && logger.written + line.size() > FileLimitBytes()) OpenNextFile(logger);
  std::fwrite(line.data(), 1, line.size(), logger.file);
  std::fflush(logger.file);
  logger.written += line.size();
}

}  // namespace logkit
