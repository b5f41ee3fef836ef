// Posting to the program's UI thread (the kit's kUiThreadId). A task is always
// queued on the UI loop, never run inside the call that posts it, even on the
// UI thread itself. Until the UI kit's nbase queue is used here, the tasks go
// through the GLib main loop that the kit also runs.
#pragma once

#include <functional>

namespace browser {

void PostUiTask(std::function<void()> task);
void PostDelayedUiTask(std::function<void()> task, long long delay_ms);

// The system's PostQuitMessage for the UI loop: ends it after the current
// message. Tests, and the UI kit until it is wired here, install the handler.
void QuitUiLoop(int exit_code);
void SetUiQuitHandler(std::function<void(int)> handler);

}  // namespace browser
