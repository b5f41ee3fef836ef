#include "foundation/windowPost.h"

#include <mutex>

#include "platform/log/log.h"

namespace {

std::mutex& PosterLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

WindowMessagePoster& Poster() {
  static auto* poster = new WindowMessagePoster;
  return *poster;
}

}  // namespace

void SetWindowMessagePoster(WindowMessagePoster poster) {
  std::lock_guard<std::mutex> guard(PosterLock());
  Poster() = std::move(poster);
}

BOOL PostWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowMessagePoster poster;
  {
    std::lock_guard<std::mutex> guard(PosterLock());
    poster = Poster();
  }
  if (!poster) {
    logkit::Warn("no window-message poster installed; message {} to window {} dropped", message,
                 static_cast<const void*>(window));
    return FALSE;
  }
  return poster(window, message, wparam, lparam);
}
