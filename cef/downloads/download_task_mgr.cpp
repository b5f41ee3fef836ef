#include "cef/downloads/download_task_mgr.h"

#include <algorithm>

#include "cef/common/window_messages.h"
#include "cef/downloads/download_folder.h"
#include "cef/downloads/download_task.h"
#include "cef/downloads/download_task_json.h"
#include "cef/downloads/icon_cache.h"
#include "cef/installed/install_ravuzuz.h"
#include "foundation/path_utils.h"
#include "foundation/unreadable_file.h"
#include "platform/log/log.h"
#include "platform/os/file_checks.h"
#include "platform/os/fileapi.h"
#include "platform/os/files.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"

CDownLoadTaskMgr& CDownLoadTaskMgr::GetInstance() {
  static CDownLoadTaskMgr* instance = new CDownLoadTaskMgr(GetExeDir() + u"data\\ravuzuz\\downloadlist.dat");
  return *instance;
}

namespace {

// Finished downloads come in bursts; one write per spacing is plenty.
constexpr std::chrono::milliseconds kListWriteSpacing{200};

}  // namespace

CDownLoadTaskMgr::CDownLoadTaskMgr(std::u16string list_file)
    : list_file_(std::move(list_file)), list_writer_("download list", [this] { WriteListFile(); }, kListWriteSpacing) {}

CDownLoadTaskMgr::~CDownLoadTaskMgr() {
  std::lock_guard<std::mutex> guard(threads_lock_);
  pending_.clear();
}

SoftItemRecord* CDownLoadTaskMgr::RunningEntry(int softid, std::uint64_t task_serial) {
  for (SoftItemRecord& entry : running_)
    if (entry.softid == softid && (task_serial == 0 || entry.task_serial == task_serial)) return &entry;
  return nullptr;
}

SoftItemRecord* CDownLoadTaskMgr::FinishedEntry(int softid, std::uint64_t task_serial) {
  for (SoftItemRecord& entry : finished_)
    if (entry.softid == softid && (task_serial == 0 || entry.task_serial == task_serial)) return &entry;
  return nullptr;
}

bool CDownLoadTaskMgr::ListTask(const std::u16string& task_json, std::uint64_t* serial) {
  PvJsonEx::Document document;
  DownloadTaskFields fields;
  if (!ReadDownloadTask(task_json, document, fields)) return false;
  if (fields.download_url.empty() || !IsPlainFileName(fields.file_name)) return false;
  SoftItemRecord record;
  record.softid = fields.softid;
  record.download_url = fields.download_url;
  record.logo_url = fields.logo_url;
  record.file_name = fields.file_name;
  record.name = fields.soft_name;
  record.param = fields.param;
  record.task_json = task_json;
  record.state = kTaskListed;
  std::u16string folder;
  GetDownloadFolder(folder);
  record.file_path = folder + record.file_name;

  std::lock_guard<std::mutex> guard(lock_);
  // A program that is downloading, or installing (its entry moved to the
  // finished list in state 2), cannot be added again.
  if (SoftItemRecord* finished = FinishedEntry(record.softid, 0);
      finished && finished->state == kTaskDownloaded && finished->task_serial != 0)
    return false;
  auto existing = std::find_if(running_.begin(), running_.end(),
                               [&](const SoftItemRecord& e) { return e.softid == record.softid; });
  if (existing != running_.end()) {
    if (existing->state != kTaskFailed) return false;
    running_.erase(existing);
  }
  record.task_serial = next_serial_++;
  if (serial) *serial = record.task_serial;
  running_.push_back(record);
  ZuDownloadIconMgr& icons = ZuDownloadIconMgr::GetInstance();
  if (!icons.HasIconFile(record.softid)) icons.DownloadIcon(record.logo_url, record.softid, 3, nullptr);
  PostCountLocked();
  return true;
}

bool CDownLoadTaskMgr::AddTask(const std::u16string& task_json) {
  std::uint64_t serial = 0;
  if (task_json.empty() || !ListTask(task_json, &serial)) return false;
  std::u16string folder;
  GetDownloadFolder(folder);
  auto task = std::make_unique<CDownLoadTask>(*this, task_json, notify_window(), folder, serial);
  std::lock_guard<std::mutex> guard(threads_lock_);
  if (threads_.size() >= kMaxTaskThreads)
    pending_.push_back(std::move(task));
  else
    StartThreadLocked(std::move(task));
  return true;
}

void CDownLoadTaskMgr::StartThreadLocked(std::unique_ptr<CDownLoadTask> task) {
  auto* record = new SimpleThread;
  CDownLoadTask* body = task.release();
  if (!record->Start(body, record)) {
    logkit::Error("download: cannot start a task thread for softid {}", body->softid());
    delete body;
    delete record;
    return;
  }
  threads_.push_back(record);
}

void CDownLoadTaskMgr::OnTaskThreadEnd(SimpleThread* record) {
  std::lock_guard<std::mutex> guard(threads_lock_);
  threads_.erase(std::remove(threads_.begin(), threads_.end(), record), threads_.end());
  // The record's destruction closes this thread's own handle; the thread
  // owns what it still runs on.
  delete record;
  if (!pending_.empty()) {
    std::unique_ptr<CDownLoadTask> next = std::move(pending_.front());
    pending_.pop_front();
    StartThreadLocked(std::move(next));
  }
}

bool CDownLoadTaskMgr::UpdateState(const std::u16string& progress_json, std::uint64_t task_serial) {
  PvJsonEx::Document document;
  if (progress_json.empty() || !document.Parse(progress_json)) return false;
  int softid = JsonInt32(FindMember(document, u"softid"));
  int state = JsonInt32(FindMember(document, u"state"));
  int progress = JsonInt32(FindMember(document, u"progress"));
  std::u16string speed = JsonText(FindMember(document, u"speed"));
  bool finished_changed = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (SoftItemRecord* entry = RunningEntry(softid, task_serial)) {
      entry->state = state;
      entry->progress = progress;
      entry->speed = speed;
      if (state == kTaskDownloaded) {
        // The newest download of a program replaces an older finished entry.
        SoftItemRecord moved = *entry;
        running_.erase(running_.begin() + (entry - running_.data()));
        if (SoftItemRecord* older = FinishedEntry(softid, 0))
          *older = std::move(moved);
        else
          finished_.push_back(std::move(moved));
        finished_changed = true;
      }
    }
    if (SoftItemRecord* entry = FinishedEntry(softid, task_serial)) {
      entry->state = state;
      entry->progress = 0;
      entry->speed.clear();
    }
    if (state == kTaskIdle || state == kTaskInstalled || state == kTaskFailed) PostCountLocked();
  }
  if (state == kTaskInstalled) CInstallRavuZuz::GetInstance()->RequestScan();
  if (finished_changed) list_writer_.Changed();
  return true;
}

bool CDownLoadTaskMgr::DeleteTask(int softid) {
  logkit::Info("删除下载任务：softid:{}", softid);
  bool finished_changed = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto running = std::find_if(running_.begin(), running_.end(), [&](auto& e) { return e.softid == softid; });
    if (running != running_.end()) running_.erase(running);
    auto finished = std::find_if(finished_.begin(), finished_.end(), [&](auto& e) { return e.softid == softid; });
    if (finished != finished_.end()) {
      // Only the file this entry downloaded, and only a plain name in the
      // download folder, so a list file's text can never delete elsewhere.
      if (IsPlainFileName(finished->file_name) && !finished->file_path.empty()) DeleteFileW(finished->file_path.c_str());
      finished_.erase(finished);
      finished_changed = true;
    }
    PostCountLocked();
  }
  {
    // A waiting task is dropped before it ever runs.
    std::lock_guard<std::mutex> guard(threads_lock_);
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [&](auto& t) { return t->softid() == softid; }),
                   pending_.end());
  }
  if (finished_changed) list_writer_.Changed();
  return true;
}

bool CDownLoadTaskMgr::IsRemoved(int softid, std::uint64_t task_serial) {
  std::lock_guard<std::mutex> guard(lock_);
  return RunningEntry(softid, task_serial) == nullptr;
}

void CDownLoadTaskMgr::MarkFailed(int softid, std::uint64_t task_serial) {
  std::lock_guard<std::mutex> guard(lock_);
  if (SoftItemRecord* entry = RunningEntry(softid, task_serial)) entry->state = kTaskFailed;
}

bool CDownLoadTaskMgr::PostCount() {
  std::lock_guard<std::mutex> guard(lock_);
  return PostCountLocked();
}

bool CDownLoadTaskMgr::PostCountLocked() {
  HWND window = notify_window();
  if (!window) return false;
  WPARAM count = static_cast<WPARAM>(
      std::count_if(running_.begin(), running_.end(), [](auto& e) { return e.state != kTaskFailed; }));
  return PostMessageW(window, UM_DOWNLOAD_COUNT, count, 0) != FALSE;
}

void CDownLoadTaskMgr::LoadTaskList() {
  // No file, or an empty one (how an empty list is stored): nothing to restore.
  if (!os::PathExists(list_file_) || (os::IsRegularFileThroughLinks(list_file_) && os::RegularFileSize(list_file_) == 0))
    return;
  PvJsonEx::Document document;
  const bool loaded = document.LoadFile(list_file_);
  PvJsonEx::Value* root = document.root();
  if (!loaded || !root || root->type() != PvJsonEx::TypeArray) {
    // Kept for the user under a name of its own; the next save writes a new file.
    SetAsideUnreadableFile(list_file_, "download list", loaded ? "its JSON is no list" : "it does not load as JSON");
    return;
  }
  std::u16string folder;
  GetDownloadFolder(folder);
  std::lock_guard<std::mutex> guard(lock_);
  auto* array = static_cast<PvJsonEx::ValueArray*>(root);
  for (std::size_t i = 0; i < array->size(); ++i) {
    PvJsonEx::Handle element(root, array->at(i));
    SoftItemRecord record;
    record.softid = JsonInt32(element[u"softId"]);
    record.file_name = JsonText(element[u"fileName"]);
    record.name = JsonText(element[u"softName"]);
    if (!IsPlainFileName(record.file_name)) {
      logkit::Warn("download list: entry {} dropped: \"{}\" is no plain file name", record.softid,
                   os::Utf16ToUtf8(record.file_name));
      continue;
    }
    record.file_path = folder + record.file_name;
    finished_.push_back(std::move(record));
  }
}

bool CDownLoadTaskMgr::SaveTaskList() {
  list_writer_.Flush();
  return last_write_ok_.load();
}

void CDownLoadTaskMgr::WriteListFile() {
  PvJsonEx::Document document;
  {
    std::lock_guard<std::mutex> guard(lock_);
    unsigned index = 0;
    for (const SoftItemRecord& entry : finished_) {
      PvJsonEx::Handle element = document[index++];
      element[u"fileName"].SetString(entry.file_name);
      element[u"softId"].SetInt(entry.softid);
      element[u"softName"].SetString(entry.name);
    }
  }
  // An empty list writes a document without a root: an empty file.
  bool saved = document.SaveFile(list_file_);
  if (!saved && document.root()) logkit::Error("download list: cannot write {}", os::Utf16ToUtf8(list_file_));
  last_write_ok_.store(saved || !document.root());
}

std::vector<SoftItemRecord> CDownLoadTaskMgr::CopyRunningList() {
  std::lock_guard<std::mutex> guard(lock_);
  return running_;
}

std::vector<SoftItemRecord> CDownLoadTaskMgr::CopyFinishedList() {
  std::lock_guard<std::mutex> guard(lock_);
  return finished_;
}

bool CDownLoadTaskMgr::FindState(int softid, int& state, int& progress) {
  std::lock_guard<std::mutex> guard(lock_);
  SoftItemRecord* entry = RunningEntry(softid, 0);
  if (!entry) entry = FinishedEntry(softid, 0);
  state = entry ? entry->state : 0;
  progress = entry ? entry->progress : 0;
  return entry != nullptr;
}

std::u16string CDownLoadTaskMgr::RunningTaskJson(int softid) {
  std::lock_guard<std::mutex> guard(lock_);
  SoftItemRecord* entry = RunningEntry(softid, 0);
  return entry ? entry->task_json : std::u16string();
}

std::size_t CDownLoadTaskMgr::ThreadCount() {
  std::lock_guard<std::mutex> guard(threads_lock_);
  return threads_.size();
}

std::size_t CDownLoadTaskMgr::QueuedCount() {
  std::lock_guard<std::mutex> guard(threads_lock_);
  return pending_.size();
}
