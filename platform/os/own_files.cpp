#include "platform/os/own_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/os/layer_log.h"
#include "platform/os/last_error.h"
#include "platform/os/settings.h"

namespace os {

int OpenOwnFile(const std::string& host_path, int flags) {
  int fd = ::open(host_path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    int err = errno;
    if (err == ELOOP) {
      SetLastError(ERROR_ACCESS_DENIED);
      os::layer_log::Error("{} is a link, not a file of this user; refused", host_path);
      err = EACCES;
    } else {
      SetLastError(WinErrorFromErrno(err, ERROR_PATH_NOT_FOUND));
    }
    errno = err;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    os::layer_log::Error("{} is not a file of this user; refused", host_path);
    errno = EACCES;
    return -1;
  }
  return fd;
}

bool FlockWithin(int fd, int operation, DWORD bound_ms, const std::string& what) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(bound_ms);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (::flock(fd, operation | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      SetLastError(WinErrorFromErrno(errno));
      os::layer_log::Error("cannot lock {}: {}", what, std::strerror(errno));
      return false;
    }
    if (Clock::now() >= deadline) {
      SetLastError(ERROR_TIMEOUT);
      os::layer_log::Error("{} stayed locked for {} ms; giving up", what, bound_ms);
      return false;
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
}

DWORD LockWaitBoundMs() { return static_cast<DWORD>(SettingNumber("lock_wait_ms", 5000)); }

}  // namespace os
