#include "browser/ui_tasks.h"

#include <glib.h>

#include <mutex>

#include "platform/log/log.h"

namespace browser {
namespace {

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

}  // namespace

void PostUiTask(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, RunTask, new std::function<void()>(std::move(task)), FreeTask);
}

void PostDelayedUiTask(std::function<void()> task, long long delay_ms) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, delay_ms < 0 ? 0u : static_cast<guint>(delay_ms), RunTask,
                     new std::function<void()>(std::move(task)), FreeTask);
}

void QuitUiLoop(int exit_code) {
  std::function<void(int)> handler;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    handler = QuitHandler();
  }
  if (!handler) {
    logkit::Error("browser: no UI loop to quit (exit code {})", exit_code);
    return;
  }
  handler(exit_code);
}

void SetUiQuitHandler(std::function<void(int)> handler) {
  std::lock_guard<std::mutex> hold(g_lock);
  QuitHandler() = std::move(handler);
}

}  // namespace browser
