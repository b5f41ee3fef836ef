#include "cef/discovery/search_task_mgr.h"

#include "cef/common/window_messages.h"
#include "cef/discovery/search_reply.h"
#include "foundation/softWebApi.h"
#include "platform/log/log.h"
#include "platform/os/handles.h"
#include "platform/os/window_calls.h"

namespace {

constexpr DWORD kStopWaitMs = 5000;

}  // namespace

bool PostHeapText(HWND window, UINT message, const std::u16string& text, LPARAM lParam) {
  if (!window) return false;
  auto* heap = new std::u16string(text);
  if (PostMessageW(window, message, reinterpret_cast<WPARAM>(heap), lParam)) return true;
  delete heap;
  return false;
}

CSearchTaskMgr& CSearchTaskMgr::GetInstance() {
  static CSearchTaskMgr* instance = new CSearchTaskMgr([](const std::u16string& keyword, std::u16string& reply) {
    return CSoftWebApi::Instance().SearchSoftItems(keyword, reply);
  });
  return *instance;
}

CSearchTaskMgr::CSearchTaskMgr(SearchFunction search)
    : search_(std::move(search)),
      stop_event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      task_event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CSearchTaskMgr::~CSearchTaskMgr() {
  StopWorker();
  // A thread let go by StopWorker still holds the events only until its
  // search ends; an instance that can be destroyed is one that a test waited
  // for, so closing them here is safe.
  CloseHandle(stop_event_);
  CloseHandle(task_event_);
}

int CSearchTaskMgr::AddTask(const char16_t* keyword) {
  if (!keyword) return 0;
  auto task = std::make_unique<SearchTask>();
  task->keyword = keyword;
  StartWorker();
  {
    std::lock_guard<std::mutex> hold(queue_lock_);
    queue_.push_back(std::move(task));
  }
  SetEvent(task_event_);
  return 1;
}

void CSearchTaskMgr::StartWorker() {
  std::lock_guard<std::mutex> hold(worker_lock_);
  if (worker_.thread && WaitForSingleObject(worker_.thread, 0) != WAIT_OBJECT_0) return;
  // A stop meant for an earlier thread must not end the new one at once.
  ResetEvent(stop_event_);
  if (!worker_.Start(this, nullptr, nullptr, stop_event_)) logkit::Error("search: the worker thread did not start");
}

void CSearchTaskMgr::StopWorker() {
  std::lock_guard<std::mutex> hold(worker_lock_);
  worker_.Stop(kStopWaitMs);
  // What is still queued was for the drop-down that is going; a fresh worker
  // must not search it and post it to the next one.
  std::lock_guard<std::mutex> hold_queue(queue_lock_);
  queue_.clear();
}

bool CSearchTaskMgr::WorkerRunning() const {
  std::lock_guard<std::mutex> hold(worker_lock_);
  return worker_.thread && WaitForSingleObject(worker_.thread, 0) != WAIT_OBJECT_0;
}

DWORD CSearchTaskMgr::Run(void*) {
  HANDLE events[2] = {stop_event_, task_event_};
  while (!SimpleThread::StopRequested()) {
    DWORD woke = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0 + 1) break;
    std::vector<std::unique_ptr<SearchTask>> tasks;
    {
      std::lock_guard<std::mutex> hold(queue_lock_);
      tasks.swap(queue_);
    }
    RunTasks(tasks);
  }
  return 0;
}

void CSearchTaskMgr::RunTasks(std::vector<std::unique_ptr<SearchTask>>& tasks) {
  for (auto& task : tasks) {
    // A stopped worker drops what is left rather than searching for a
    // drop-down that is gone.
    if (SimpleThread::StopRequested()) break;
    task->target = NotifyWindow();
    if (task->keyword.empty()) continue;
    std::u16string reply;
    bool ok = search_(task->keyword, reply);
    if (SimpleThread::StopRequested()) break;  // let go while searching: the drop-down is gone
    if (!ok || !task->target || reply.empty()) continue;
    // Read here, off the UI thread; the drop-down gets what it shows.
    auto* read = new discovery::SearchReply(discovery::ReadSearchReply(reply));
    if (!PostMessageW(task->target, UM_SEARCH_REPLY, reinterpret_cast<WPARAM>(read), 0)) delete read;
  }
  tasks.clear();
}
