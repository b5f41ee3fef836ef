// A window of this process, registered with the OS layer's window registry,
// that records the messages posted to it.
#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/os/window_calls.h"
#include "platform/os/window_host.h"

namespace testsupport {

struct PostedMessage {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

// The constructor registers a shared Host and keeps the handle it gets back, and the destructor
// unregisters that handle. Copying is deleted because two objects holding one handle would both
// unregister it.
class RecordingWindow {
 public:
  RecordingWindow() : host_(std::make_shared<Host>()) {
    window_ = os::RegisterWindow(host_, {u"TestWindow", u"", false, false});
  }
  ~RecordingWindow() { os::UnregisterWindow(window_); }
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  HWND hwnd() const { return window_; }
  // The messages posted so far, taken out.
  std::vector<PostedMessage> Take() {
    std::lock_guard<std::mutex> guard(host_->lock);
    // The swap under the lock leaves an empty list behind, so the next call returns just the
    // messages posted since this one.
    return std::exchange(host_->posted, {});
  }

 private:
  // Post stores the message under the lock, since a worker thread may post while the test thread
  // takes the list. The other calls do nothing and return zero or FALSE.
  struct Host : os::WindowHost {
    bool Post(UINT message, WPARAM wparam, LPARAM lparam) override {
      std::lock_guard<std::mutex> guard(lock);
      posted.push_back({message, wparam, lparam});
      return true;
    }
    LRESULT Deliver(UINT, WPARAM, LPARAM) override { return 0; }
    LONG GetLong(int) override { return 0; }
    LONG SetLong(int, LONG) override { return 0; }
    BOOL Show(int) override { return FALSE; }
    BOOL SetForeground() override { return FALSE; }
    BOOL SetPos(HWND, int, int, int, int, UINT) override { return FALSE; }
    std::mutex lock;
    std::vector<PostedMessage> posted;
  };
  std::shared_ptr<Host> host_;
  HWND window_ = nullptr;
};

}  // namespace testsupport
