#include "platform/os/prefix_stand_ins.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "platform/os/layer_log.h"
#include "platform/os/module_file.h"
#include "platform/os/paths.h"

namespace os {

void InstallPrefixStandIns() {
  static const struct {
    const char* file;
    const char16_t* windows_path;
  } kStandIns[] = {
      {"MsiExec.exe", u"C:\\Windows\\System32\\MsiExec.exe"},
      {"regedit.exe", u"C:\\Windows\\regedit.exe"},
      {"explorer.exe", u"C:\\Windows\\explorer.exe"},
  };
  std::string folder = ProgramHostDir() + "/stand-ins/";
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  for (const auto& standin : kStandIns) {
    std::string source = folder + standin.file;
    auto target = HostPath(standin.windows_path);
    if (!target || access(source.c_str(), X_OK) != 0) continue;
    char current[PATH_MAX];
    ssize_t length = readlink(target->c_str(), current, sizeof(current) - 1);
    if (length > 0 && std::string(current, static_cast<std::size_t>(length)) == source) continue;
    unlink(target->c_str());
    if (symlink(source.c_str(), target->c_str()) != 0)
      os::layer_log::Error("prefix: cannot place {} at {}: {}", standin.file, *target, std::strerror(errno));
  }
}

}  // namespace os
