// The carousel's loading ring: a thread that posts the ring's next value to
// the image window every 40 ms (3, 6, ... 99, 102, then 3 again).
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "platform/os/win_types.h"

class SwiperLoadingThread {
 public:
  SwiperLoadingThread() = default;
  ~SwiperLoadingThread() { Stop(); }
  SwiperLoadingThread(const SwiperLoadingThread&) = delete;
  SwiperLoadingThread& operator=(const SwiperLoadingThread&) = delete;

  // Stops a running ring first.
  void Start(HWND window);
  // Returns once the thread has ended (within one tick).
  void Stop();
  bool IsRunning() const { return thread_.joinable(); }

  // The value after `counter`: the counter plus 3, back to 3 once above 100.
  static int NextValue(int counter);

 private:
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> stop_;
};
