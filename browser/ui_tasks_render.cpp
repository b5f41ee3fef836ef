// The bridge's browser half is linked into the web-process module but never
// runs there; its posts go to the web process's own main loop.
#include <glib.h>

#include "browser/ui_tasks.h"

namespace browser {
namespace {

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
void QuitUiLoop(int) {}
void SetUiQuitHandler(std::function<void(int)>) {}

}  // namespace browser
