// The first instance holds the instance lock for its whole run, so that two
// starts at the same moment never both become the first instance.
#pragma once

#include <optional>

// The lock file "Orlenmark.lock" in the per-user runtime folder, held with an
// exclusive flock by one process at a time; it goes with the process.
class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock when nobody holds it; never waits.
  bool TryTake();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};
