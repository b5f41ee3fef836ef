// The test process's own display (own_display.h), with a window manager on
// it when the test is run for a desktop that has one: CTest runs such suites
// twice, once bare and once with OM_TEST_WINDOW_MANAGER set (the program
// that manages the display's windows, e.g. "openbox"), since windows,
// focus and stacking behave differently under a window manager.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/own_display.h"

namespace testsupport {

// The window manager the run asks for; empty for a bare display.
inline std::string WantedWindowManager() {
  const char* wanted = std::getenv("OM_TEST_WINDOW_MANAGER");
  return wanted ? wanted : "";
}

// The own display, and on it the wanted window manager, started once per
// process and running once it manages the display. False when either is
// missing.
inline bool UseOwnDesktop() {
  static int state = -1;
  if (state >= 0) return state == 1;
  state = 0;
  if (!UseOwnDisplay()) return false;
  std::string manager = WantedWindowManager();
  if (manager.empty()) {
    state = 1;
    return true;
  }
  // The manager tells it has started by running a command of ours.
  std::string started = std::filesystem::temp_directory_path() / ("om-wm-" + std::to_string(::getpid()));
  std::filesystem::remove(started);
  std::string command = "touch " + started;
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);
    ::execlp(manager.c_str(), manager.c_str(), "--sm-disable", "--startup", command.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid < 0) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(started)) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::filesystem::remove(started);
  static pid_t running = pid;
  std::atexit([] {
    ::kill(running, SIGTERM);
    ::waitpid(running, nullptr, 0);
  });
  state = 1;
  return true;
}

}  // namespace testsupport
