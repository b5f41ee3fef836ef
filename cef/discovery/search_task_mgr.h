// The background worker behind the search drop-down: one catalogue search per
// queued keyword, strictly one after another on its own thread; every
// non-empty reply is read here (discovery::ReadSearchReply) and posted to the
// current notify window as UM_SEARCH_REPLY (wParam a heap
// discovery::SearchReply the receiver frees).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/simple_thread.h"
#include "platform/os/win_types.h"

class CSearchTaskMgr : public ISimpleThreatCallback {
 public:
  // The catalogue search; true with the service's reply text on success.
  using SearchFunction = std::function<bool(const std::u16string& keyword, std::u16string& reply)>;

  // The process-wide worker (made on first use, never destroyed); it searches
  // through CSoftWebApi::SearchSoftItems.
  static CSearchTaskMgr& GetInstance();

  explicit CSearchTaskMgr(SearchFunction search);
  ~CSearchTaskMgr() override;
  CSearchTaskMgr(const CSearchTaskMgr&) = delete;
  CSearchTaskMgr& operator=(const CSearchTaskMgr&) = delete;

  // The window that gets the replies; read again for every search, so a reply
  // goes to the drop-down that is current when its search runs.
  void SetNotifyWindow(HWND window) { notify_window_.store(window); }
  HWND NotifyWindow() const { return notify_window_.load(); }

  // Queues a search (a copy of `keyword`) and starts the worker when none
  // runs; 0 for a null keyword, else 1.
  int AddTask(const char16_t* keyword);

  // Starts the worker thread when none runs (the drop-down's InitWindow).
  void StartWorker();
  // Asks the worker to stop, waits up to 5000 ms and lets go of a thread that
  // is still inside a search: it ends after that search without another. The
  // keywords still queued are dropped with it.
  void StopWorker();
  bool WorkerRunning() const;

  DWORD Run(void* argument) override;

 private:
  struct SearchTask {
    std::u16string keyword;
    HWND target = nullptr;
  };
  void RunTasks(std::vector<std::unique_ptr<SearchTask>>& tasks);

  SearchFunction search_;
  std::atomic<HWND> notify_window_{nullptr};
  std::mutex queue_lock_;
  std::vector<std::unique_ptr<SearchTask>> queue_;
  HANDLE stop_event_ = nullptr;
  HANDLE task_event_ = nullptr;
  mutable std::mutex worker_lock_;  // the thread record: UI thread and AddTask callers
  SimpleThread worker_;
};

// Posts a heap copy of `text` to `window` as wParam; frees it when the post
// fails (the window no longer exists). True when posted.
bool PostHeapText(HWND window, UINT message, const std::u16string& text, LPARAM lParam = 0);
