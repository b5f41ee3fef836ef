// The lock types of the framework. NLock is recursive: an owner may lock it
// again (callers post tasks while holding it, and the posted code takes it).
#pragma once

#include <mutex>

namespace nbase {

class NLock {
 public:
  NLock() = default;
  NLock(const NLock&) = delete;
  NLock& operator=(const NLock&) = delete;

  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  bool Try() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

class NAutoLock {
 public:
  explicit NAutoLock(NLock* lock) : lock_(lock) { lock_->Lock(); }
  explicit NAutoLock(NLock& lock) : lock_(&lock) { lock_->Lock(); }
  ~NAutoLock() { lock_->Unlock(); }
  NAutoLock(const NAutoLock&) = delete;
  NAutoLock& operator=(const NAutoLock&) = delete;

 private:
  NLock* lock_;
};

}  // namespace nbase
