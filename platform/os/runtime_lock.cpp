#include "platform/os/runtime_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/last_error.h"
#include "platform/os/own_files.h"
#include "platform/os/runtime_dir.h"

namespace os {

int RuntimeLock::Open() {
  auto folder = RuntimeDir();
  if (!folder) return -1;
  return OpenOwnFile(*folder + "/" + file_name_, O_RDWR | O_CREAT);
}

RuntimeLock::Result RuntimeLock::TryTake() {
  if (fd_ >= 0) return Result::kTaken;
  int fd = Open();
  if (fd < 0) return Result::kRefused;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return Result::kHeld;
  }
  fd_ = fd;
  return Result::kTaken;
}

RuntimeLock::Result RuntimeLock::TakeWithin(DWORD bound_ms) {
  if (fd_ >= 0) return Result::kTaken;
  int fd = Open();
  if (fd < 0) return Result::kRefused;
  if (!FlockWithin(fd, LOCK_EX, bound_ms, file_name_)) {
    DWORD error = GetLastError();
    ::close(fd);
    SetLastError(error);
    return error == ERROR_TIMEOUT ? Result::kHeld : Result::kRefused;
  }
  fd_ = fd;
  return Result::kTaken;
}

void RuntimeLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace os
