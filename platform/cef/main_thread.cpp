/*
 * Runs closures once on the GLib main loop. Each is moved to the heap, called by RunOnce and
 * deleted by Destroy when GLib drops the source.
 */
#include "platform/cef/main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace cef_layer {
namespace {

std::atomic<bool> g_marked{false};
std::thread::id g_main;

gboolean RunOnce(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}
void Destroy(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void MarkMainThread() {
  // The id is stored before the release of g_marked, so a thread that sees the mark also sees the
  // id.
  g_main = std::this_thread::get_id();
  g_marked.store(true, std::memory_order_release);
}

bool OnMainThread() {
  // Until a thread is marked, the test is whether the caller owns the default main context.
  if (!g_marked.load(std::memory_order_acquire)) return g_main_context_is_owner(g_main_context_default()) != 0;
  return std::this_thread::get_id() == g_main;
}

void RunOnMainThread(std::function<void()> work) {
  if (OnMainThread()) {
    work();
    return;
  }
  QueueOnMainLoop(std::move(work));
}

void QueueOnMainLoop(std::function<void()> work, int priority) {
  g_idle_add_full(priority, RunOnce, new std::function<void()>(std::move(work)), Destroy);
}

void QueueDelayedOnMainLoop(std::function<void()> work, unsigned delay_ms) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, delay_ms, RunOnce, new std::function<void()>(std::move(work)), Destroy);
}

}  // namespace cef_layer
