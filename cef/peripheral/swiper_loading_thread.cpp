/*
 * Animates a progress ring by posting counter values to a window from a separate thread. Each
 * Start gives its thread a fresh stop flag, which both sides share; Stop sets that flag and joins.
 */
#include "cef/peripheral/swiper_loading_thread.h"

#include <chrono>

#include "cef/peripheral/peripheral_messages.h"
#include "platform/os/window_calls.h"

int SwiperLoadingThread::NextValue(int counter) {
  if (counter > 100) counter = 0;
  return counter + 3;
}

void SwiperLoadingThread::Start(HWND window) {
  Stop();
  stop_ = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([window, stop = stop_] {
    int counter = 0;
    while (!stop->load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      // A stop requested during the sleep must not produce one more tick.
      if (stop->load()) break;
      counter = NextValue(counter);
      PostMessageW(window, UM_SWIPER_LOADING_TICK, static_cast<WPARAM>(counter), 0);
    }
  });
}

void SwiperLoadingThread::Stop() {
  if (stop_) stop_->store(true);
  if (thread_.joinable()) thread_.join();
  stop_.reset();
}
