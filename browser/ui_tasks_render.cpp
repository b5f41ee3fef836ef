// The bridge's browser half is linked into the web-process module but never
// runs there; its posts go to the web process's own main loop.
#include "browser/ui_tasks.h"
#include "platform/cef/cef_task.h"

namespace browser {

void PostUiTask(std::function<void()> task) { CefPostTask(TID_RENDERER, std::move(task)); }
void PostDelayedUiTask(std::function<void()> task, long long delay_ms) {
  CefPostDelayedTask(TID_RENDERER, std::move(task), delay_ms);
}
void QuitUiLoop(int) {}
void SetUiQuitHandler(std::function<void(int)>) {}

}  // namespace browser
