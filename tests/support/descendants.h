// The processes a test process started (and theirs) that still run when it
// ends: the engine's web and network processes, a server a test world never
// stopped. Ended before the process's own folder is removed, since each may
// still write into it (the engine's local storage, a server's data) and so
// would make the folder again after its removal.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/wait_until.h"

namespace testsupport {

// A process's parent and state letter from /proc/<pid>/stat; false when it
// is gone.
inline bool ReadProcessStat(pid_t pid, pid_t& parent, char& state) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  // The command name is in parentheses and may hold blanks and ')'.
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return false;
  std::istringstream rest(stat.substr(name_end + 1));
  return static_cast<bool>(rest >> state >> parent);
}

// Every process below `root` (children, their children, ...).
inline std::vector<pid_t> DescendantsOf(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(proc)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      pid_t parent = 0;
      char state = 0;
      if (*end == '\0' && pid > 0 && ReadProcessStat(static_cast<pid_t>(pid), parent, state))
        children.emplace(parent, static_cast<pid_t>(pid));
    }
    ::closedir(proc);
  }
  std::vector<pid_t> found;
  std::vector<pid_t> parents{root};
  while (!parents.empty()) {
    const pid_t parent = parents.back();
    parents.pop_back();
    auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      found.push_back(it->second);
      parents.push_back(it->second);
    }
  }
  return found;
}

// Kills every descendant of this process and waits until none of them runs
// any more: gone, or a zombie, which writes nothing.
inline void EndDescendants() {
  const std::vector<pid_t> descendants = DescendantsOf(::getpid());
  for (pid_t pid : descendants) ::kill(pid, SIGKILL);
  for (pid_t pid : descendants) {
    WaitUntil([pid] {
      pid_t parent = 0;
      char state = 0;
      return !ReadProcessStat(pid, parent, state) || state == 'Z';
    });
    ::waitpid(pid, nullptr, WNOHANG);  // a child of ours is reaped here, unless the kit reaped it
  }
}

}  // namespace testsupport
