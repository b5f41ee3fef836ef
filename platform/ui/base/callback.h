// Tasks, durations and callbacks bound weakly to an object.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace nbase {

using StdClosure = std::function<void()>;

class TimeDelta {
 public:
  constexpr TimeDelta() = default;
  static constexpr TimeDelta FromMilliseconds(int64_t ms) { return TimeDelta(ms); }
  constexpr int64_t ToMilliseconds() const { return ms_; }

 private:
  constexpr explicit TimeDelta(int64_t ms) : ms_(ms) {}
  int64_t ms_ = 0;
};

// The flag lives as long as its object; weak callables hold only a weak_ptr to
// it, so testing it is one atomic look at the control block, on any thread.
using WeakFlag = std::weak_ptr<const bool>;

// A callable that does nothing (and answers a value-initialised result) once
// the object it was bound to is gone. The object is not kept alive during the
// call: the test happens when the call starts.
template <class F>
class WeakCallback {
 public:
  WeakCallback(WeakFlag flag, F f) : flag_(std::move(flag)), f_(std::move(f)) {}

  template <class... Args>
  auto operator()(Args&&... args) const -> decltype(std::declval<const F&>()(std::forward<Args>(args)...)) {
    using R = decltype(std::declval<const F&>()(std::forward<Args>(args)...));
    if (flag_.expired()) return R();
    return f_(std::forward<Args>(args)...);
  }

  bool Expired() const { return flag_.expired(); }

 private:
  WeakFlag flag_;
  F f_;
};

class SupportWeakCallback {
 public:
  SupportWeakCallback() : flag_(std::make_shared<const bool>(true)) {}
  SupportWeakCallback(const SupportWeakCallback&) : flag_(std::make_shared<const bool>(true)) {}
  SupportWeakCallback& operator=(const SupportWeakCallback&) { return *this; }
  virtual ~SupportWeakCallback() { flag_.reset(); }

  template <class F>
  WeakCallback<F> ToWeakCallback(const F& f) const {
    return WeakCallback<F>(flag_, f);
  }

  WeakFlag GetWeakFlag() const { return flag_; }

 private:
  std::shared_ptr<const bool> flag_;
};

}  // namespace nbase
