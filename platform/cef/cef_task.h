// Tasks on the engine's threads. Here the UI thread is the GTK main thread (and
// the renderer thread is a web process's main thread); a posted task is always
// queued on the main loop, never run inside the call that posts it.
#pragma once

#include <functional>

#include "platform/cef/cef_base.h"

enum cef_thread_id_t { TID_UI = 0, TID_FILE_BACKGROUND, TID_FILE_USER_VISIBLE, TID_FILE_USER_BLOCKING,
                       TID_PROCESS_LAUNCHER, TID_IO, TID_RENDERER };
using CefThreadId = cef_thread_id_t;

class CefTask : public CefBaseRefCounted {
 public:
  virtual void Execute() = 0;
};

bool CefCurrentlyOn(CefThreadId thread);
bool CefPostTask(CefThreadId thread, CefRefPtr<CefTask> task);
bool CefPostDelayedTask(CefThreadId thread, CefRefPtr<CefTask> task, long long delay_ms);
bool CefPostTask(CefThreadId thread, std::function<void()> task);
bool CefPostDelayedTask(CefThreadId thread, std::function<void()> task, long long delay_ms);

#define CEF_REQUIRE_UI_THREAD() ((void)0)
