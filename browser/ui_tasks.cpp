// Posting to the UI thread through the kit's framework-thread registry; before
// the kit's UI thread is registered (engine start-up, tests of the host alone)
// through the engine's main loop, which the kit's UI loop also runs.
#include "browser/ui_tasks.h"

#include <mutex>

#include "platform/cef/cef_task.h"
#include "platform/log/log.h"
#include "platform/ui/base/framework_thread.h"
#include "platform/ui/window/win_api.h"

namespace browser {
namespace {

constexpr int kUiThreadId = 0;

std::mutex g_lock;
std::function<void(int)>& QuitHandler() {
  static auto* handler = new std::function<void(int)>();
  return *handler;
}

bool KitRunsUiThread() { return nbase::ThreadManager::LoopOf(kUiThreadId) != nullptr; }

}  // namespace

void PostUiTask(std::function<void()> task) {
  if (KitRunsUiThread()) {
    if (!nbase::ThreadManager::PostTask(kUiThreadId, task)) logkit::Warn("browser: a UI task was dropped");
    return;
  }
  CefPostTask(TID_UI, std::move(task));
}

void PostDelayedUiTask(std::function<void()> task, long long delay_ms) {
  if (KitRunsUiThread()) {
    if (!nbase::ThreadManager::PostDelayedTask(kUiThreadId, task, nbase::TimeDelta::FromMilliseconds(delay_ms)))
      logkit::Warn("browser: a delayed UI task was dropped");
    return;
  }
  CefPostDelayedTask(TID_UI, std::move(task), delay_ms);
}

void QuitUiLoop(int exit_code) {
  std::function<void(int)> handler;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    handler = QuitHandler();
  }
  if (handler) {
    handler(exit_code);
    return;
  }
  ::PostQuitMessage(exit_code);
}

void SetUiQuitHandler(std::function<void(int)> handler) {
  std::lock_guard<std::mutex> hold(g_lock);
  QuitHandler() = std::move(handler);
}

}  // namespace browser
