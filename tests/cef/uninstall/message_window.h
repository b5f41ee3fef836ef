// A window of this process that records the uninstall messages sent and
// posted to it (a row's record copied while it is valid), and a background
// framework thread standing in for the program's task thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "cef/common/window_messages.h"
#include "cef/uninstall/uninstall_records.h"
#include "platform/os/window_calls.h"
#include "platform/os/window_host.h"
#include "platform/ui/base/framework_thread.h"
#include "tests/support/wait_until.h"

namespace uninstalltest {

struct Received {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  bool posted;
};

class MessageWindow {
 public:
  MessageWindow() : host_(std::make_shared<Host>()) {
    window_ = os::RegisterWindow(host_, {u"UninstallTestWindow", u"", false, false});
  }
  ~MessageWindow() { os::UnregisterWindow(window_); }
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  HWND hwnd() const { return window_; }
  std::vector<Received> Messages() {
    std::lock_guard<std::mutex> guard(host_->lock);
    return host_->received;
  }
  std::vector<UninstallSoftRecord> Rows() {
    std::lock_guard<std::mutex> guard(host_->lock);
    return host_->rows;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(host_->lock);
    host_->received.clear();
    host_->rows.clear();
  }
  // Waits for a message of that id (the first one `which` accepts); its
  // wParam and lParam.
  bool WaitFor(UINT message, Received* out = nullptr,
               const std::function<bool(const Received&)>& which = nullptr) {
    Received found{};
    bool ok = testsupport::WaitUntil([&] {
      for (const auto& r : Messages())
        if (r.message == message && (!which || which(r))) {
          found = r;
          return true;
        }
      return false;
    });
    if (out) *out = found;
    return ok;
  }

 private:
  struct Host : os::WindowHost {
    bool Post(UINT message, WPARAM wparam, LPARAM lparam) override {
      std::lock_guard<std::mutex> guard(lock);
      received.push_back({message, wparam, lparam, true});
      return true;
    }
    LRESULT Deliver(UINT message, WPARAM wparam, LPARAM lparam) override {
      std::lock_guard<std::mutex> guard(lock);
      received.push_back({message, wparam, lparam, false});
      if (message == UM_UNINSTALL_ITEM_FOUND) rows.push_back(*reinterpret_cast<const UninstallSoftRecord*>(wparam));
      return 1;
    }
    LONG GetLong(int) override { return 0; }
    LONG SetLong(int, LONG) override { return 0; }
    BOOL Show(int) override { return FALSE; }
    BOOL SetForeground() override { return FALSE; }
    BOOL SetPos(HWND, int, int, int, int, UINT) override { return FALSE; }
    std::mutex lock;
    std::vector<Received> received;
    std::vector<UninstallSoftRecord> rows;
  };
  std::shared_ptr<Host> host_;
  HWND window_ = nullptr;
};

// The task thread, registered under an id of the test's choosing.
class TaskThread : public nbase::FrameworkThread {
 public:
  explicit TaskThread(int id) : FrameworkThread("UninstallTasks"), id_(id) { StartWithLoop(nbase::MessageLoop::kDefaultMessageLoop); }
  ~TaskThread() override { Stop(); }
  void Init() override { nbase::ThreadManager::RegisterThread(id_); }
  void Cleanup() override { nbase::ThreadManager::UnregisterThread(); }

 private:
  int id_;
};

}  // namespace uninstalltest
