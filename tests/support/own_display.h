// An X server of the test process's own: tests that open windows (the kit's,
// the browser's, the whole program's) never share the pointer, the focus or
// the server's clients with tests running beside them. The server goes with
// the test process, also when the test crashes.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/wait_until.h"

namespace testsupport {

// Whether the display DISPLAY names answers a client.
inline bool DisplayAnswers() { return std::system("xdotool getdisplaygeometry >/dev/null 2>&1") == 0; }

// Starts Xvfb on a free display (-displayfd) once per process and points
// DISPLAY at it. False when no Xvfb can be started; DISPLAY is then left as
// it was (a display given from outside stays in use).
inline bool UseOwnDisplay() {
  static int state = -1;
  if (state >= 0) return state == 1;
  state = 0;
  int fds[2];
  if (::pipe(fds) != 0) return false;
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    // The server ends with the test process, whatever ends it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);
    ::close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    // -noreset: an X server resets when its last client leaves and drops
    // the clients whose connection it accepted meanwhile. The first probe
    // below is such a last client; a window manager or the kit connecting
    // as it leaves then found no display (seen under load, "no display:
    // kit windows are not shown" right after the probe answered).
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "1600x1000x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  char c;
  while (pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (pid <= 0) return false;
  if (number.empty()) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return false;
  }
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  // The server names its display once it listens; clients that come at once
  // (a window manager, the kit) need it to answer, so wait for a first
  // client's answer, and say so when the server ended instead.
  if (!WaitUntil(DisplayAnswers)) {
    int status = 0;
    bool ended = ::waitpid(pid, &status, WNOHANG) == pid;
    std::fprintf(stderr, "own display :%s does not answer%s\n", number.c_str(), ended ? " (Xvfb ended)" : "");
  }
  static pid_t server = pid;
  std::atexit([] {
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
  });
  state = 1;
  return true;
}

}  // namespace testsupport
