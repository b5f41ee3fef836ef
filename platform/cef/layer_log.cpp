/*
 * Keeps one log file descriptor behind a mutex and writes each line to the program's log as well
 * as to that file.
 */
#include "platform/cef/layer_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <mutex>

namespace cef_layer {
namespace {

std::mutex g_lock;
int g_fd = -1;

}  // namespace

void OpenLayerLog(const std::string& host_path) {
  std::lock_guard<std::mutex> hold(g_lock);
  // Reopening closes the earlier file first, so its descriptor does not leak.
  if (g_fd >= 0) ::close(g_fd);
  g_fd = host_path.empty() ? -1 : ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // Goes to logkit directly: LayerWarn would lock g_lock again while it is held here, and
  // std::mutex is not recursive.
  if (!host_path.empty() && g_fd < 0) logkit::Warn("engine: cannot open the engine log {}", host_path);
}

void AppendLayerLog(logkit::Level level, std::string_view text) {
  logkit::Write(level, text);
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_fd < 0) return;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &tm);
  // One write per line, so that lines of the program and its web processes
  // do not interleave.
  std::string line = fmt::format("[{} {}] {}\n", stamp, static_cast<int>(::getpid()), text);
  ssize_t ignored = ::write(g_fd, line.data(), line.size());
  (void)ignored;
}

}  // namespace cef_layer
