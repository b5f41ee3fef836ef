// The scheduler's state of a thread of this process, for tests that must act
// only once another thread sleeps in a call (a wait, a sent message).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace testsupport {

// 'R' running, 'S' asleep, '?' when the thread is gone.
inline char ThreadState(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::size_t after_name = line.rfind(')');
  return after_name == std::string::npos || after_name + 2 >= line.size() ? '?' : line[after_name + 2];
}

}  // namespace testsupport
