// Waiting for something another process or thread brings about: the condition
// is polled until it holds or a generous bound passes. A loaded machine then
// only makes a test slower, never wrong; the bound is there so that a real
// fault ends the test instead of hanging it.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

constexpr std::chrono::milliseconds kGenerousWait = std::chrono::seconds(30);

// True when `done` held before `bound` passed.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = kGenerousWait) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace testsupport
