// A window host with a UI thread of its own, standing in for the UI kit in
// the window-registry tests: posts are queued to that thread, sends and
// state requests from other threads run there while the sender waits. Each
// handled call is written to `log` as one line ("post 1143 2 77").
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "platform/os/message_origin.h"
#include "platform/os/window_calls.h"
#include "platform/os/window_host.h"

namespace ipctest {

class FakeWindowHost : public os::WindowHost {
 public:
  using Log = std::function<void(const std::string&)>;
  // A sent message's result is message + 10 * wParam + 100 * lParam.
  explicit FakeWindowHost(Log log) : log_(std::move(log)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~FakeWindowHost() override {
    RunHere([this] { stopping_ = true; return 0; });
    thread_.join();
  }

  // Blocks the UI thread until Release (a hung window).
  void Hang() {
    std::lock_guard<std::mutex> guard(lock_);
    hung_ = true;
  }
  void Release() {
    std::lock_guard<std::mutex> guard(lock_);
    hung_ = false;
    wake_.notify_all();
  }
  // Returns once everything queued so far was handled.
  void Drain() {
    RunHere([] { return LRESULT{0}; });
  }
  // Runs when a message arrives, on the UI thread (after it was logged).
  std::function<void(UINT, WPARAM, LPARAM)> on_message;

  bool Post(UINT message, WPARAM wparam, LPARAM lparam) override {
    Queue([=, this] {
      Handled(fmt::format("post {} {} {}", message, wparam, lparam), message, wparam, lparam);
      return 0;
    });
    return true;
  }
  LRESULT Deliver(UINT message, WPARAM wparam, LPARAM lparam) override {
    return RunHere([=, this] {
      Handled(fmt::format("send {} {} {}", message, wparam, lparam), message, wparam, lparam);
      return static_cast<LRESULT>(message + wparam * 10 + lparam * 100);
    });
  }
  // What another process posts or sends is handled inside the layer's mark,
  // which the handler takes once: counted in `from_other_process`.
  bool PostFromOtherProcess(UINT message, WPARAM wparam, LPARAM lparam) override {
    Queue([=, this] {
      os::OtherProcessMessageScope from_other_process_scope;
      CountMark();
      Handled(fmt::format("post {} {} {}", message, wparam, lparam), message, wparam, lparam);
      return 0;
    });
    return true;
  }
  LRESULT DeliverFromOtherProcess(UINT message, WPARAM wparam, LPARAM lparam) override {
    return RunHere([=, this] {
      os::OtherProcessMessageScope from_other_process_scope;
      CountMark();
      Handled(fmt::format("send {} {} {}", message, wparam, lparam), message, wparam, lparam);
      return static_cast<LRESULT>(message + wparam * 10 + lparam * 100);
    });
  }
  // Messages handled with the mark; and whether it could be taken twice.
  std::atomic<int> from_other_process{0};
  std::atomic<bool> marked_twice{false};

  LONG GetLong(int index) override {
    return static_cast<LONG>(RunHere([=, this] { return index == GWL_EXSTYLE ? ex_style_ : 0; }));
  }
  LONG SetLong(int index, LONG value) override {
    return static_cast<LONG>(RunHere([=, this] {
      LONG old = ex_style_;
      if (index == GWL_EXSTYLE) ex_style_ = value;
      log_(fmt::format("exstyle {:x}", value));
      return old;
    }));
  }
  BOOL Show(int command) override {
    return static_cast<BOOL>(RunHere([=, this] {
      log_(fmt::format("show {}", command));
      return 0;
    }));
  }
  BOOL SetForeground() override {
    return static_cast<BOOL>(RunHere([=, this] {
      log_("foreground");
      return 1;
    }));
  }
  BOOL SetPos(HWND insert_after, int, int, int, int, UINT flags) override {
    return static_cast<BOOL>(RunHere([=, this] {
      log_(fmt::format("pos {}", flags));
      // Tells the window it was placed after, wherever that one lives.
      PostMessageW(insert_after, WM_USER + 77, flags, 1);
      return 1;
    }));
  }

 private:
  using Task = std::function<LRESULT()>;

  void CountMark() {
    if (os::TakeOtherProcessMark()) ++from_other_process;
    if (os::TakeOtherProcessMark()) marked_twice = true;
  }

  void Handled(const std::string& line, UINT message, WPARAM wparam, LPARAM lparam) {
    log_(line);
    if (on_message) on_message(message, wparam, lparam);
  }

  void Queue(Task task) {
    std::lock_guard<std::mutex> guard(lock_);
    tasks_.push_back(std::move(task));
    wake_.notify_all();
  }

  LRESULT RunHere(Task task) {
    if (std::this_thread::get_id() == thread_.get_id()) return task();
    auto done = std::make_shared<std::promise<LRESULT>>();
    auto result = done->get_future();
    Queue([task = std::move(task), done] {
      LRESULT value = task();
      done->set_value(value);
      return value;
    });
    return result.get();
  }

  void Run() {
    while (!stopping_) {
      Task task;
      {
        std::unique_lock<std::mutex> guard(lock_);
        wake_.wait(guard, [this] { return !hung_ && !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  Log log_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  bool hung_ = false;
  bool stopping_ = false;  // UI thread only
  LONG ex_style_ = WS_EX_TOOLWINDOW;
  std::thread thread_;
};

}  // namespace ipctest
