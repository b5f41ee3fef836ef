/*
 * Runs a body on a detached thread, with a promise shared by both sides so that the future
 * completes even after this call has returned.
 */
#include "foundation/detachedWorker.h"

#include <exception>
#include <system_error>
#include <thread>

#include "platform/log/log.h"

std::shared_future<void> StartDetachedWorker(std::function<void()> body) {
  auto done = std::make_shared<std::promise<void>>();
  std::shared_future<void> finished = done->get_future().share();
  try {
    std::thread([body = std::move(body), done] {
      try {
        body();
      } catch (const std::exception& e) {
        logkit::Error("worker thread ended by an exception: {}", e.what());
      }
      done->set_value();
    }).detach();
  } catch (const std::system_error& e) {
    logkit::Error("cannot start a worker thread: {}", e.what());
    // No body will run, so waiters are released here.
    done->set_value();
  }
  return finished;
}
