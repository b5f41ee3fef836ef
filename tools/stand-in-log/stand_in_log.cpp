#include "tools/stand-in-log/stand_in_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/log/log.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"

namespace standin {
namespace {

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string StartLine(const std::vector<std::string>& argv) {
  std::string line = "cmdline=" + Escape(Env("ORLENMARK_COMMAND_LINE"));
  line += "\tshow=" + Escape(Env("ORLENMARK_SHOW_WINDOW"));
  line += "\tflags=" + Escape(Env("ORLENMARK_CREATION_FLAGS"));
  for (const auto& a : argv) line += "\t" + Escape(a);
  return line;
}

std::string LogPath(const std::string& name) {
  return os::Setting("stand_in_log_dir", os::ExecutableHostDir()) + "/" + name + ".log";
}

bool RecordStart(const std::string& name, int argc, char** argv, const std::vector<std::string>& extra) {
  std::string line = StartLine(std::vector<std::string>(argv, argv + argc));
  for (const auto& field : extra) line += "\t" + Escape(field);
  line += "\n";
  std::string path = LogPath(name);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // One write of the whole line, so that lines of stand-ins started together do not mix.
  bool ok = fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  if (!ok) logkit::Error("{}: cannot record the start in {}: {}", name, path, std::strerror(errno));
  if (fd >= 0) close(fd);
  return ok;
}

}  // namespace standin
