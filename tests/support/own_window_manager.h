// A window manager on the test's own display (tests/support/own_display.h),
// for as long as the object lives: windows are then placed, stacked, focused,
// moved and resized by it, as on a desktop; without one the program's windows
// must behave as well on their own. Openbox stands for any desktop's manager
// (it keeps the usual rules: transient windows above their owner, focus on
// the window clicked, moves and resizes on request).
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/own_display.h"
#include "tests/support/wait_until.h"

namespace testsupport {

class OwnWindowManager {
 public:
  OwnWindowManager() {
    pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(1);
      ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Managing: the manager announces the desktop's workspaces on the root
    // window (a question only a manager answers).
    bool exited = false;
    running_ = pid_ > 0 && WaitUntil([&] {
                 if (std::system("xdotool get_num_desktops >/dev/null 2>&1") == 0) return true;
                 exited = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
                 return exited;
               }) && !exited;
    if (exited) pid_ = -1;  // reaped: nothing left to end
    if (!running_) {
      const char* display = std::getenv("DISPLAY");
      std::fprintf(stderr, "no window manager on %s; the display %s\n", display ? display : "(none)",
                   DisplayAnswers() ? "answers" : "does not answer");
    }
  }
  ~OwnWindowManager() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  OwnWindowManager(const OwnWindowManager&) = delete;
  OwnWindowManager& operator=(const OwnWindowManager&) = delete;

  bool running() const { return running_; }

 private:
  pid_t pid_ = -1;
  bool running_ = false;
};

}  // namespace testsupport
