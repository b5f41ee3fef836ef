// An exclusive lock on a host file, held against every other holder in this
// and other processes (flock on an open file description, so two threads of
// one process exclude each other as well).
//
// Files that are replaced by rename get a new inode; a locker that waited on
// the old one sees that and locks again, so the lock always guards the file
// that the path names.
#pragma once

#include <string>

namespace os {

class ExclusiveFileLock {
 public:
  ExclusiveFileLock() = default;
  ~ExclusiveFileLock();
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  // Opens `host_path` (creating an empty file when it is missing) and waits
  // for the lock, at most the runtime folder's lock bound ("lock_wait_ms").
  // False, with the last error set, when the file cannot be opened or the
  // bound is reached (ERROR_TIMEOUT).
  bool Acquire(const std::string& host_path);

 private:
  int fd_ = -1;
};

}  // namespace os
