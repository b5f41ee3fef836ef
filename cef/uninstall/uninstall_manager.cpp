#include "cef/uninstall/uninstall_manager.h"

#include <algorithm>
#include <string>

#include "cef/common/window_messages.h"
#include "cef/uninstall/residue_clean.h"
#include "cef/uninstall/residue_scan.h"
#include "cef/uninstall/uninstall_keys.h"
#include "cef/uninstall/uninstall_run.h"
#include "platform/log/log.h"
#include "platform/os/handles.h"
#include "platform/os/text.h"
#include "platform/os/time_zone.h"
#include "platform/os/window_calls.h"

namespace {

constexpr std::uint64_t kLargeBytes = 524288000ULL;                     // 500 MiB
constexpr unsigned long long kRecentTicks = 604800ULL * 10000000ULL;  // 7 days in 100 ns

unsigned long long Ticks(const SYSTEMTIME& date) {
  FILETIME file_time{};
  if (date.wYear == 0 || !SystemTimeToFileTime(&date, &file_time)) return 0;
  return (static_cast<unsigned long long>(file_time.dwHighDateTime) << 32) | file_time.dwLowDateTime;
}

}  // namespace

// One worker's own events, kept alive by its thread until it ends.
struct CUninstallRavuZuz::Worker {
  Worker() : stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)), refresh(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~Worker() {
    CloseHandle(stop);
    CloseHandle(refresh);
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  HANDLE stop;
  HANDLE refresh;
};

std::u16string RowIdentity(const UninstallSoftRecord& record) {
  if (record.residue) return u"residue:" + os::Utf8ToUtf16(std::to_string(record.residue_soft_id));
  return (record.wow64_view ? u"64:" : u"32:") + record.key_path;
}

CUninstallRavuZuz* CUninstallRavuZuz::GetInstance() {
  static CUninstallRavuZuz* instance = new CUninstallRavuZuz();  // lives as long as the process
  return instance;
}

CUninstallRavuZuz::CUninstallRavuZuz() = default;

CUninstallRavuZuz::~CUninstallRavuZuz() { worker_.Stop(); }

int CUninstallRavuZuz::Start(HWND notify_window) {
  auto state = std::make_shared<Worker>();
  Stop();
  {
    std::lock_guard<std::mutex> guard(lock_);
    notify_window_ = notify_window;
    current_worker_ = state.get();
    ++listing_;  // whatever an earlier worker still lists is stale from now on
  }
  worker_state_ = state;
  if (!worker_.Start(this, state.get(), state, state->stop)) {
    logkit::Error("uninstall manager: the worker thread cannot start");
    return 1;
  }
  SetEvent(state->refresh);
  return 1;
}

void CUninstallRavuZuz::Rescan() { Start(notify_window_); }

void CUninstallRavuZuz::Stop() {
  // Asked, not waited for: the worker ends at its next stop test and its
  // listing is dropped.
  {
    std::lock_guard<std::mutex> guard(lock_);
    current_worker_ = nullptr;
    ++listing_;
  }
  worker_.Stop(0);
  worker_state_.reset();
}

DWORD CUninstallRavuZuz::Run(void* argument) {
  auto* state = static_cast<Worker*>(argument);
  const HANDLE events[2] = {state->stop, state->refresh};
  for (;;) {
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 0;
    int listing = 0;
    HWND window = nullptr;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (current_worker_ != state) return 0;  // replaced meanwhile
      listing = ++listing_;
      window = notify_window_;
    }
    UninstallSoftList list;
    ListAllUninstallKeys(state->stop, list);
    ScanResidue(list);
    SortAndFlag(list);
    for (auto& record : list) record.listing = listing;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (listing != listing_ || WaitForSingleObject(state->stop, 0) == WAIT_OBJECT_0) return 0;  // stale
      list_ = list;
    }
    // No lock is held while the rows are sent.
    for (const auto& record : list) {
      if (!IsCurrentListing(listing)) return 0;
      SendMessageW(window, UM_UNINSTALL_ITEM_FOUND, reinterpret_cast<WPARAM>(&record), 0);
    }
    if (IsCurrentListing(listing)) SendMessageW(window, UM_UNINSTALL_LIST_READY, static_cast<WPARAM>(listing), 0);
  }
}

void CUninstallRavuZuz::SortAndFlag(UninstallSoftList& list) {
  // Residue rows are ordered among themselves, newest first, in the places
  // they hold; program rows keep their listing order.
  std::vector<std::size_t> places;
  std::vector<UninstallSoftRecord> residue;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].residue) {
      places.push_back(i);
      residue.push_back(std::move(list[i]));
    }
  std::stable_sort(residue.begin(), residue.end(), [](const UninstallSoftRecord& a, const UninstallSoftRecord& b) {
    return Ticks(a.install_date) > Ticks(b.install_date);
  });
  for (std::size_t i = 0; i < places.size(); ++i) list[places[i]] = std::move(residue[i]);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const unsigned long long now_ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto& record = list[i];
    record.index = static_cast<int>(i);
    if (record.residue) continue;
    record.large = record.size >= kLargeBytes;
    // Both times are UTC; an unknown date is never recent.
    const unsigned long long installed = Ticks(record.install_date);
    record.recently_installed = installed != 0 && installed + kRecentTicks > now_ticks;
  }
}

UninstallSoftList CUninstallRavuZuz::GetList() {
  std::lock_guard<std::mutex> guard(lock_);
  return list_;
}

int CUninstallRavuZuz::GetResidueCount() {
  std::lock_guard<std::mutex> guard(lock_);
  return residue_count_;
}

bool CUninstallRavuZuz::IsCurrentListing(int listing) {
  std::lock_guard<std::mutex> guard(lock_);
  return listing == listing_;
}

std::u16string CUninstallRavuZuz::BusyRow() {
  std::lock_guard<std::mutex> guard(lock_);
  return busy_row_;
}

int CUninstallRavuZuz::UninstallAt(int index, const std::u16string& row_identity) {
  UninstallSoftRecord record;
  HWND window = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (index < 0 || static_cast<std::size_t>(index) >= list_.size()) {
      logkit::Warn("uninstall: row {} is not in the list of {}", index, list_.size());
      return 0;
    }
    if (RowIdentity(list_[index]) != row_identity) {
      logkit::Warn("uninstall: row {} is no longer the row that was clicked", index);
      return 0;
    }
    if (!busy_row_.empty()) {
      logkit::Warn("uninstall: another uninstall or clean is running");
      return 0;
    }
    record = list_[index];
    busy_row_ = row_identity;
    window = notify_window_;
  }
  bool started = record.residue ? PostResidueCleanTask(*this, task_thread_id_, record)
                                : StartUninstall(*this, task_thread_id_, record, window);
  if (!started) {
    SetBusy(u"");
    return 0;
  }
  return 1;
}

void CUninstallRavuZuz::SetBusy(const std::u16string& row_identity) {
  std::lock_guard<std::mutex> guard(lock_);
  busy_row_ = row_identity;
}

void CUninstallRavuZuz::DropRow(const std::u16string& row_identity) {
  std::lock_guard<std::mutex> guard(lock_);
  list_.erase(std::remove_if(list_.begin(), list_.end(),
                             [&](const UninstallSoftRecord& record) { return RowIdentity(record) == row_identity; }),
              list_.end());
  for (std::size_t i = 0; i < list_.size(); ++i) list_[i].index = static_cast<int>(i);
  residue_count_ = static_cast<int>(
      std::count_if(list_.begin(), list_.end(), [](const UninstallSoftRecord& record) { return record.residue; }));
}

void CUninstallRavuZuz::FinishRow(int index, UninstallResult result) {
  SetBusy(u"");
  SendMessageW(notify_window_, UM_UNINSTALL_RESULT, static_cast<WPARAM>(index), result);
}

void CUninstallRavuZuz::FinishRowPosted(int index, bool success, HWND window) {
  SetBusy(u"");
  PostMessageW(window, UM_UNINSTALL_RESULT, static_cast<WPARAM>(index), success ? kUninstallDone : kUninstallFailed);
}

bool CUninstallRavuZuz::CheckUninstalled(const std::u16string& display_name) {
  UninstallSoftList list;
  ListAllUninstallKeys(nullptr, list);
  const bool gone = std::none_of(list.begin(), list.end(),
                                 [&](const UninstallSoftRecord& record) { return record.display_name == display_name; });
  SortAndFlag(list);
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Residue rows leave the list until the next listing.
    for (auto& record : list) record.listing = listing_;
    list_ = std::move(list);
  }
  ReportUninstallOutcome(display_name, gone, u"uninstall");
  return gone;
}

void CUninstallRavuZuz::ScanResidue(UninstallSoftList& list) {
  const int found = AppendResidueRows(list);
  std::lock_guard<std::mutex> guard(lock_);
  residue_count_ = found;
}

bool CUninstallRavuZuz::CheckCleaned(const std::u16string& display_name) {
  UninstallSoftList fresh;
  ScanResidue(fresh);
  const bool cleaned = std::none_of(fresh.begin(), fresh.end(), [&](const UninstallSoftRecord& record) {
    return record.display_name == display_name;
  });
  if (cleaned) {
    std::lock_guard<std::mutex> guard(lock_);
    list_.erase(std::remove_if(list_.begin(), list_.end(),
                               [&](const UninstallSoftRecord& record) { return record.display_name == display_name; }),
                list_.end());
    for (std::size_t i = 0; i < list_.size(); ++i) list_[i].index = static_cast<int>(i);
  }
  ReportUninstallOutcome(display_name, cleaned, u"clean");
  return cleaned;
}
