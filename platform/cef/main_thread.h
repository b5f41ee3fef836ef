// The process's main thread, where WebKit, GTK and JavaScriptCore objects live.
#pragma once

#include <functional>

namespace cef_layer {

// Records the calling thread as the main thread (engine start, module start).
void MarkMainThread();
bool OnMainThread();
// Runs `work` now when called on the main thread, else queues it there in the
// callers' order.
void RunOnMainThread(std::function<void()> work);
// Always queued on the main loop at default priority.
void QueueOnMainLoop(std::function<void()> work, int priority = 0 /* G_PRIORITY_DEFAULT */);
void QueueDelayedOnMainLoop(std::function<void()> work, unsigned delay_ms);

}  // namespace cef_layer
