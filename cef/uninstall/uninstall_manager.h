// The uninstall manager: the model behind the uninstall pane.
//
// Its worker lists the installed programs from the uninstall keys and the
// leftovers of removed programs found by the residue library, sorts and flags
// the rows, keeps them as the list, and then sends every row and the end of
// the listing to the main window (holding no lock while it sends). A row's
// button leads to UninstallAt, which runs the program's uninstaller or deletes
// a residue row's leftovers on the background thread and reports the result.
//
// Stopping is cooperative: a rescan asks the running worker to stop and
// starts a new one without waiting; a stopped worker's rows are never sent,
// and a row it sends after a newer listing began is recognised as stale by
// IsCurrentListing. One uninstall or clean runs at a time (Busy).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "cef/common/program_identity.h"
#include "cef/uninstall/uninstall_records.h"
#include "foundation/simple_thread.h"
#include "platform/os/win_types.h"

// UM_UNINSTALL_RESULT's lParam.
enum UninstallResult : LPARAM {
  kUninstallFailed = 0,
  kUninstallDone = 1,
  // A residue row's program is installed again: nothing was cleaned and the
  // row left the list.
  kResidueProgramInstalled = 2,
};

class CUninstallRavuZuz : public ISimpleThreatCallback {
 public:
  // The background framework thread that runs uninstall and clean tasks.
  static constexpr int kDefaultTaskThreadId = kMiscThreadId;

  static CUninstallRavuZuz* GetInstance();

  CUninstallRavuZuz();
  ~CUninstallRavuZuz() override;

  // Starts a worker for `notify_window` and asks it for one listing; an
  // earlier worker is asked to stop and is not waited for. Returns 1.
  int Start(HWND notify_window);
  // The pane's rescan: Start again with the stored window.
  void Rescan();
  // Asks the worker to stop (it is not waited for).
  void Stop();

  DWORD Run(void* argument) override;

  // Sorts residue rows by install date (newest first, stable), numbers the
  // rows and sets the large and recently-installed flags.
  void SortAndFlag(UninstallSoftList& list);
  UninstallSoftList GetList();
  int GetResidueCount();
  // True while `listing` (a record's or a ready message's) is the latest one
  // started; rows of an older listing are stale.
  bool IsCurrentListing(int listing);

  // Starts the uninstall of a program row or the clean of a residue row on
  // the task thread. Refused (0) when the index is not below the count, the
  // row there is no longer the one identified by `row_identity` (RowIdentity),
  // or another uninstall or clean runs; 1 once started. Its end comes as
  // UM_UNINSTALL_RESULT (posted when decided at once on this thread).
  int UninstallAt(int index, const std::u16string& row_identity);
  // The row's work in progress: the identity of the row, empty when none.
  std::u16string BusyRow();

  // After an uninstaller: lists the uninstall keys again and makes that the
  // list; true when no program of that name is listed any more.
  bool CheckUninstalled(const std::u16string& display_name);
  // Appends the residue rows of the programs that are gone and left files.
  void ScanResidue(UninstallSoftList& list);
  // After a clean: true when no leftovers of that program are found; then its
  // rows leave the list.
  bool CheckCleaned(const std::u16string& display_name);

  // A residue row whose program is installed again leaves the list; the
  // rows are numbered again and the residue row count is what the list
  // holds, so that the badge and the pane's filter agree.
  void DropRow(const std::u16string& row_identity);

  // Ends the work on a row: clears the busy state and sends the result (from
  // the task thread), or posts it (decided on the UI thread, so that no row
  // is destroyed inside its own click).
  void FinishRow(int index, bool success) { FinishRow(index, success ? kUninstallDone : kUninstallFailed); }
  void FinishRow(int index, UninstallResult result);
  void FinishRowPosted(int index, bool success, HWND window);

  void SetTaskThreadId(int id) { task_thread_id_ = id; }
  HWND notify_window() const { return notify_window_; }

 private:
  struct Worker;
  void SetBusy(const std::u16string& row_identity);

  std::mutex lock_;
  HWND notify_window_ = nullptr;
  UninstallSoftList list_;
  int residue_count_ = 0;
  int listing_ = 0;  // the latest listing started (numbers from 1)
  std::u16string busy_row_;
  std::shared_ptr<Worker> worker_state_;
  const Worker* current_worker_ = nullptr;  // the worker whose listings count
  SimpleThread worker_;
  int task_thread_id_ = kDefaultTaskThreadId;
};

// What identifies a row across listings: its key path (and view) for a
// program, its rule for a residue row.
std::u16string RowIdentity(const UninstallSoftRecord& record);
