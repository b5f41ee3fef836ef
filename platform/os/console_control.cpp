#include "platform/os/console_control.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/layer_log.h"
#include "platform/os/last_error.h"

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGHUP, SIGTERM};

int wake_pipe[2] = {-1, -1};
std::mutex handlers_lock;
std::vector<PHANDLER_ROUTINE>& Handlers() {
  static auto* handlers = new std::vector<PHANDLER_ROUTINE>();
  return *handlers;
}

// Only what is safe in a signal handler: one byte into the pipe.
void OnSignal(int signal_number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] ssize_t written = ::write(wake_pipe[1], &byte, 1);
  errno = saved;
}

DWORD KindOf(int signal_number) {
  if (signal_number == SIGINT) return CTRL_C_EVENT;
  if (signal_number == SIGHUP) return CTRL_CLOSE_EVENT;
  return CTRL_SHUTDOWN_EVENT;
}

void EndAsWithoutHandlers(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  ::kill(::getpid(), signal_number);
}

void Dispatch() {
  for (;;) {
    unsigned char byte = 0;
    ssize_t got = ::read(wake_pipe[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) return;
    const int signal_number = byte;
    std::vector<PHANDLER_ROUTINE> handlers;
    {
      std::lock_guard<std::mutex> hold(handlers_lock);
      handlers = Handlers();
    }
    bool handled = false;
    for (auto it = handlers.rbegin(); it != handlers.rend() && !handled; ++it) handled = (*it)(KindOf(signal_number)) != FALSE;
    if (!handled) {
      os::layer_log::Info("process: signal {} not handled; ending", signal_number);
      EndAsWithoutHandlers(signal_number);
    }
  }
}

bool StartListening() {
  if (::pipe2(wake_pipe, O_CLOEXEC) != 0) {
    os::layer_log::Error("process: no pipe for the stop signals: {}", errno);
    return false;
  }
  std::thread(Dispatch).detach();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kStopSignals) sigaction(signal_number, &action, nullptr);
  return true;
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  if (!handler) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  static const bool listening = StartListening();
  if (!listening) return FALSE;
  std::lock_guard<std::mutex> hold(handlers_lock);
  std::vector<PHANDLER_ROUTINE>& handlers = Handlers();
  if (add) {
    handlers.push_back(handler);
    return TRUE;
  }
  auto found = std::find(handlers.rbegin(), handlers.rend(), handler);
  if (found == handlers.rend()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  handlers.erase(std::next(found).base());
  return TRUE;
}
