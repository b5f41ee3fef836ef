// The catalogue download manager: the downloads catalogue pages start. It
// lists each task, runs at most five task threads (further tasks wait in
// arrival order), keeps the running and finished lists up to date from the
// tasks' progress, and keeps the finished list across runs in
// "data\ravuzuz\downloadlist.dat".
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cef/downloads/soft_item_record.h"
#include "foundation/coalesced_file_writer.h"
#include "foundation/simple_thread.h"
#include "platform/os/win_types.h"

class CDownLoadTask;

class CDownLoadTaskMgr {
 public:
  static constexpr std::size_t kMaxTaskThreads = 5;

  // The process-wide manager (never destroyed: task threads may outlive any
  // exit step).
  static CDownLoadTaskMgr& GetInstance();

  // A manager whose finished list is kept in `list_file` (a Windows path).
  explicit CDownLoadTaskMgr(std::u16string list_file);
  ~CDownLoadTaskMgr();
  CDownLoadTaskMgr(const CDownLoadTaskMgr&) = delete;
  CDownLoadTaskMgr& operator=(const CDownLoadTaskMgr&) = delete;

  // Lists the task and starts (or queues) it; false for a task JSON that is
  // invalid or incomplete, or a program whose task is downloading or
  // installing. A failed task of the same program is replaced.
  bool AddTask(const std::u16string& task_json);
  // The listing half of AddTask; `serial` gets the new entry's task serial.
  bool ListTask(const std::u16string& task_json, std::uint64_t* serial = nullptr);
  // Removes the program from both lists and the waiting queue; a running
  // task stops at its next progress report, a finished entry's file is
  // deleted. Returns true.
  bool DeleteTask(int softid);
  // A progress JSON of a task: copies its state into the entry of the task
  // that sent it (`task_serial`, the message's lParam; 0 matches by softid).
  bool UpdateState(const std::u16string& progress_json, std::uint64_t task_serial = 0);
  // True when the running list no longer holds the task.
  bool IsRemoved(int softid, std::uint64_t task_serial = 0);
  // The task's running entry gets state 6.
  void MarkFailed(int softid, std::uint64_t task_serial = 0);
  // Posts UM_DOWNLOAD_COUNT (running entries not in state 6); false without a
  // notify window or when the post fails.
  bool PostCount();
  // Run by an ending task thread: the next waiting task gets a thread.
  void OnTaskThreadEnd(SimpleThread* record);

  // The finished list from the list file.
  void LoadTaskList();
  // Writes the list file now (the exit) and returns once it is written; false
  // when it could not be. Every change of the finished list is written
  // without it too, off the caller's thread (atomically; an empty list leaves
  // an empty file).
  bool SaveTaskList();

  void SetNotifyWindow(HWND window) { notify_window_.store(window); }
  HWND notify_window() const { return notify_window_.load(); }

  // Copies for readers (the download window, exit, natives).
  std::vector<SoftItemRecord> CopyRunningList();
  std::vector<SoftItemRecord> CopyFinishedList();
  // The state and progress of the program's first running entry, else its
  // first finished entry; false (0, 0) when it is in neither list.
  bool FindState(int softid, int& state, int& progress);
  // The task JSON of the program's running entry (empty when none): retry.
  std::u16string RunningTaskJson(int softid);
  // Running and queued task threads (tests, the exit warning).
  std::size_t ThreadCount();
  std::size_t QueuedCount();

 private:
  void StartThreadLocked(std::unique_ptr<CDownLoadTask> task);  // threads_lock_ held
  bool PostCountLocked();                                        // lock_ held
  SoftItemRecord* RunningEntry(int softid, std::uint64_t task_serial);
  SoftItemRecord* FinishedEntry(int softid, std::uint64_t task_serial);

  const std::u16string list_file_;
  // Guards the two lists. Never held together with threads_lock_.
  std::mutex lock_;
  std::vector<SoftItemRecord> running_;   // states 4, 1 and 6, in order of addition
  std::vector<SoftItemRecord> finished_;  // restored entries and tasks that reached state 2
  // Guards the task threads and the waiting queue.
  std::mutex threads_lock_;
  std::vector<SimpleThread*> threads_;
  std::deque<std::unique_ptr<CDownLoadTask>> pending_;
  // Writes a copy of the finished list taken under lock_ (writer thread).
  void WriteListFile();

  std::atomic<HWND> notify_window_{nullptr};
  std::uint64_t next_serial_ = 1;  // under lock_
  std::atomic<bool> last_write_ok_{true};
  // Last: it writes the lists above until it is destroyed.
  CoalescedFileWriter list_writer_;
};
