#include <dirent.h>

#include <cstdlib>

#include "platform/os/processes.h"
#include "platform/os/process_table.h"

namespace os {

bool ProcessGroupRunning(HANDLE process) {
  DWORD pid = GetProcessId(process);
  ProcStat leader;
  if (pid == 0 || !ReadProcStat(static_cast<pid_t>(pid), leader)) return false;
  DIR* proc = ::opendir("/proc");
  if (!proc) return false;
  bool running = false;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    long id = std::strtol(entry->d_name, &end, 10);
    if (id <= 0 || *end != 0) continue;
    ProcStat stat;
    // An ended member waiting to be reaped (a zombie) does not count.
    if (!ReadProcStat(static_cast<pid_t>(id), stat) || stat.state == 'Z' || stat.state == 'X') continue;
    if (stat.group == leader.group) {
      running = true;
      break;
    }
  }
  ::closedir(proc);
  return running;
}

}  // namespace os
