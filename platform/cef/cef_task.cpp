/*
 * Hands tasks to the main loop. The overloads that take a CefTask wrap it in a closure and pass it
 * to the std::function overloads, which check the thread id and the task before queueing. Both
 * accepted ids lead to the same loop.
 */
#include "platform/cef/cef_task.h"

#include "platform/cef/main_thread.h"
#include "platform/cef/layer_log.h"
#include "platform/log/log.h"

namespace {

// Any other id is logged and refused, so the posting call returns false and the task is dropped.
bool MainLoopThread(CefThreadId thread) {
  if (thread == TID_UI || thread == TID_RENDERER) return true;
  cef_layer::LayerWarn("engine: tasks for thread {} are not offered", static_cast<int>(thread));
  return false;
}

}  // namespace

bool CefCurrentlyOn(CefThreadId thread) {
  return (thread == TID_UI || thread == TID_RENDERER) && cef_layer::OnMainThread();
}

bool CefPostTask(CefThreadId thread, std::function<void()> task) {
  if (!MainLoopThread(thread) || !task) return false;
  cef_layer::QueueOnMainLoop(std::move(task));
  return true;
}

bool CefPostDelayedTask(CefThreadId thread, std::function<void()> task, long long delay_ms) {
  if (!MainLoopThread(thread) || !task) return false;
  // A negative delay becomes 0; cast directly, -1 would turn into 4294967295 ms, about 49 days.
  cef_layer::QueueDelayedOnMainLoop(std::move(task), delay_ms < 0 ? 0u : static_cast<unsigned>(delay_ms));
  return true;
}

bool CefPostTask(CefThreadId thread, CefRefPtr<CefTask> task) {
  if (!task) return false;
  // The closure holds its own reference, so the task outlives the caller's pointer until it has
  // run.
  return CefPostTask(thread, std::function<void()>([task] { task->Execute(); }));
}

bool CefPostDelayedTask(CefThreadId thread, CefRefPtr<CefTask> task, long long delay_ms) {
  if (!task) return false;
  return CefPostDelayedTask(thread, std::function<void()>([task] { task->Execute(); }), delay_ms);
}
