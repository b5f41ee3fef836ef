// Waiting on the GLib main loop: runs it until a condition holds or a time-out
// passes (never a sleep).
#pragma once

#include <glib.h>

#include <functional>

namespace testsupport {

// True when `done` became true before `timeout_ms`. The bound only catches a
// hang: on a loaded two-core machine a page load alone can take many seconds.
inline bool RunLoopUntil(const std::function<bool()>& done, int timeout_ms = 90000) {
  gint64 end = g_get_monotonic_time() + static_cast<gint64>(timeout_ms) * 1000;
  // Wakes the blocking iteration so that the time-out is seen.
  guint wake = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = true;
  while (!done()) {
    if (g_get_monotonic_time() >= end) {
      ok = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(wake);
  return ok;
}

// Runs the loop for `ms` (to see that something does not happen).
inline void RunLoopFor(int ms) {
  bool elapsed = false;
  guint id = g_timeout_add(static_cast<guint>(ms), [](gpointer p) -> gboolean {
    *static_cast<bool*>(p) = true;
    return G_SOURCE_REMOVE;
  }, &elapsed);
  RunLoopUntil([&] { return elapsed; }, ms + 10000);
  if (!elapsed) g_source_remove(id);
}

}  // namespace testsupport
