// Posting to the UI thread through the kit's framework-thread registry; before
// the kit's UI thread is registered (engine start-up, tests of the host alone)
// through the GLib main loop that the kit's UI loop also runs on.
#include "browser/ui_tasks.h"

#include <glib.h>

#include <mutex>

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

gboolean RunTask(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}
void FreeTask(gpointer data) { delete static_cast<std::function<void()>*>(data); }

bool KitRunsUiThread() { return nbase::ThreadManager::LoopOf(kUiThreadId) != nullptr; }

}  // namespace

void PostUiTask(std::function<void()> task) {
  if (KitRunsUiThread()) {
    if (!nbase::ThreadManager::PostTask(kUiThreadId, task)) logkit::Warn("browser: a UI task was dropped");
    return;
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, RunTask, new std::function<void()>(std::move(task)), FreeTask);
}

void PostDelayedUiTask(std::function<void()> task, long long delay_ms) {
  if (KitRunsUiThread()) {
    if (!nbase::ThreadManager::PostDelayedTask(kUiThreadId, task, nbase::TimeDelta::FromMilliseconds(delay_ms)))
      logkit::Warn("browser: a delayed UI task was dropped");
    return;
  }
  g_timeout_add_full(G_PRIORITY_DEFAULT, delay_ms < 0 ? 0u : static_cast<guint>(delay_ms), RunTask,
                     new std::function<void()>(std::move(task)), FreeTask);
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
