#include "platform/os/file_object.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/os/layer_log.h"
#include "platform/os/last_error.h"

namespace os {

FileObject::FileObject(int fd, bool can_read, bool can_write, std::unique_ptr<ShareClaim> claim,
                       std::string replace_target, std::string temp_name)
    : fd_(fd),
      can_read_(can_read),
      can_write_(can_write),
      claim_(std::move(claim)),
      replace_target_(std::move(replace_target)),
      temp_name_(std::move(temp_name)) {}

FileObject::~FileObject() {
  if (!replace_target_.empty()) Replace();
  ::close(fd_);
}

void FileObject::Replace() {
  if (write_failed_) {
    os::layer_log::Error("file: a write to {} failed; the old file stays", replace_target_);
    if (!temp_name_.empty()) ::unlink(temp_name_.c_str());
    return;
  }
  if (::fsync(fd_) != 0) {
    os::layer_log::Error("file: cannot flush {} (errno {}); the old file stays", replace_target_, errno);
    if (!temp_name_.empty()) ::unlink(temp_name_.c_str());
    return;
  }
  if (temp_name_.empty()) {
    // Give the unnamed file a name beside its target, then move it over.
    static std::atomic<unsigned> counter{0};
    std::string name = replace_target_ + ".~" + std::to_string(::getpid()) + "-" +
                       std::to_string(counter.fetch_add(1));
    std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      os::layer_log::Error("file: cannot name the new content of {} (errno {})", replace_target_, errno);
      return;
    }
    temp_name_ = std::move(name);
  }
  if (::rename(temp_name_.c_str(), replace_target_.c_str()) != 0) {
    os::layer_log::Error("file: cannot replace {} (errno {})", replace_target_, errno);
    ::unlink(temp_name_.c_str());
    return;
  }
  auto slash = replace_target_.find_last_of('/');
  std::string folder = slash == 0 ? "/" : replace_target_.substr(0, slash);
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

bool FileObject::Read(void* buffer, DWORD size, DWORD* done, DWORD /*timeout_ms*/) {
  *done = 0;
  if (!can_read_) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  auto* out = static_cast<char*>(buffer);
  while (*done < size) {
    ssize_t n = ::read(fd_, out + *done, size - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastError(WinErrorFromErrno(errno));
      return false;
    }
    if (n == 0) break;  // end of file: a short read, not an error
    *done += static_cast<DWORD>(n);
  }
  return true;
}

bool FileObject::Write(const void* data, DWORD size, DWORD* done) {
  *done = 0;
  if (!can_write_) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  const auto* in = static_cast<const char*>(data);
  while (*done < size) {
    ssize_t n = ::write(fd_, in + *done, size - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetLastError(n < 0 && errno != EFBIG ? WinErrorFromErrno(errno) : ERROR_DISK_FULL);
      write_failed_ = true;
      return false;
    }
    *done += static_cast<DWORD>(n);
  }
  return true;
}

}  // namespace os
