#include "cef/app/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/log/log.h"
#include "platform/os/runtime_dir.h"

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool InstanceLock::TryTake() {
  if (fd_ >= 0) return true;
  auto folder = os::RuntimeDir();
  if (!folder) {
    logkit::Error("entry: no runtime folder for the instance lock");
    return false;
  }
  std::string path = *folder + "/Orlenmark.lock";
  // Close-on-exec, so installers and helpers the program starts never hold it.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    logkit::Error("entry: cannot open the instance lock {}: {}", path, std::strerror(errno));
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}
