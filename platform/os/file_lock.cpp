#include "platform/os/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/last_error.h"
#include "platform/os/own_files.h"

namespace os {

ExclusiveFileLock::~ExclusiveFileLock() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock
}

bool ExclusiveFileLock::Acquire(const std::string& host_path) {
  for (;;) {
    int fd = ::open(host_path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      SetLastError(WinErrorFromErrno(errno, ERROR_PATH_NOT_FOUND));
      return false;
    }
    bool locked = FlockWithin(fd, LOCK_EX, LockWaitBoundMs(), host_path);
    struct stat held, named;
    if (locked && ::fstat(fd, &held) == 0 && ::stat(host_path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      fd_ = fd;
      return true;
    }
    DWORD error = GetLastError();
    ::close(fd);
    if (!locked) {
      SetLastError(error);
      return false;
    }
    // The file was replaced while we waited: lock the new one.
  }
}

}  // namespace os
