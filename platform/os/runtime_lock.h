// A lock that processes of this user share by name: a file of the runtime
// folder held with flock. It goes with the process (or with Release), so a
// holder that dies frees it.
#pragma once

#include <string>

#include "platform/os/win_types.h"

namespace os {

class RuntimeLock {
 public:
  // `file_name`: one element of a host path ("Orlenmark.lock").
  explicit RuntimeLock(std::string file_name) : file_name_(std::move(file_name)) {}
  ~RuntimeLock() { Release(); }
  RuntimeLock(const RuntimeLock&) = delete;
  RuntimeLock& operator=(const RuntimeLock&) = delete;

  enum class Result {
    kTaken,    // this object holds the lock
    kHeld,     // another holder has it
    kRefused,  // no runtime folder, or its file is not this user's (logged)
  };
  // Takes the lock when nobody holds it; never waits.
  Result TryTake();
  // Waits for the lock at most `bound_ms`.
  Result TakeWithin(DWORD bound_ms);
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int Open();

  std::string file_name_;
  int fd_ = -1;
};

}  // namespace os
