// The UI kit's UI thread (framework thread 0) run on the test's own thread: the
// body runs inside the loop, and the loop ends when the body returns.
#pragma once

#include <functional>
#include <utility>

#include "platform/ui/base/framework_thread.h"

namespace testsupport {

class TestUiThread : public nbase::FrameworkThread {
 public:
  explicit TestUiThread(std::function<void()> body)
      : FrameworkThread("MainThread"), body_(std::move(body)) {}
  void Init() override {
    nbase::ThreadManager::RegisterThread(0);
    body_();
    message_loop()->Quit();
  }
  void Cleanup() override {
    MarkQuitting();
    nbase::ThreadManager::UnregisterThread();
  }

 private:
  std::function<void()> body_;
};

inline void RunOnUiThread(std::function<void()> body) {
  TestUiThread thread(std::move(body));
  thread.RunOnCurrentThreadWithLoop(nbase::MessageLoop::kUIMessageLoop);
}

}  // namespace testsupport
