#include "cef/downloads/download_task.h"

#include <fmt/format.h>

#include "cef/common/window_messages.h"
#include "cef/downloads/download_messages.h"
#include "cef/downloads/download_task_json.h"
#include "cef/downloads/download_task_mgr.h"
#include "cef/downloads/remote_size.h"
#include "foundation/serverApi.h"
#include "platform/log/log.h"
#include "platform/os/handles.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"

namespace {

constexpr int kAbortedByCallback = 42;       // libcurl's CURLE_ABORTED_BY_CALLBACK
constexpr int kUnsupportedProtocol = 1;      // libcurl's CURLE_UNSUPPORTED_PROTOCOL
constexpr int kFileError = 23;               // libcurl's CURLE_WRITE_ERROR: not every byte reached the file

bool IsHttps(const std::u16string& url) {
  return url.size() > 8 && os::EqualsNoCase(std::u16string_view(url).substr(0, 8), u"https://");
}

}  // namespace

CDownLoadTask::CDownLoadTask(CDownLoadTaskMgr& manager, std::u16string task_json, HWND notify_window,
                             std::u16string download_folder, std::uint64_t task_serial)
    : manager_(manager),
      task_json_(std::move(task_json)),
      notify_window_(notify_window),
      task_serial_(task_serial),
      file_path_(std::move(download_folder)) {
  DownloadTaskFields fields;
  if (ReadDownloadTask(task_json_, document_, fields)) softid_ = fields.softid;
}

DWORD CDownLoadTask::Run(void* record) {
  DownloadAndInstall();
  CDownLoadTaskMgr& manager = manager_;
  delete this;
  manager.OnTaskThreadEnd(static_cast<SimpleThread*>(record));
  return 0;
}

std::string CDownLoadTask::LogName() const {
  return fmt::format("softid:{} 名称：{}", softid_, os::Utf16ToUtf8(name_));
}

std::string CDownLoadTask::BuildReport(int down_status, int install_status, std::u16string_view msg) const {
  return BuildDownloadReport(task_json_, down_status, install_status, msg);
}

void CDownLoadTask::Report(int down_status, int install_status, std::u16string_view msg) const {
  CServerApi::Get().ReportLog(7, 0, BuildReport(down_status, install_status, msg), false);
}

void CDownLoadTask::PostProgress(int state, int progress, const std::u16string& file_path) {
  if (!notify_window_) return;
  std::u16string doubled;
  if (state == 3)
    for (char16_t c : file_path) {
      doubled += c;
      if (c == u'\\') doubled += c;
    }
  PostProgressJson(notify_window_, BuildProgressJson(softid_, state, progress, SpeedText(speed_), doubled),
                   task_serial_);
}

bool CDownLoadTask::Removed() { return manager_.IsRemoved(softid_, task_serial_); }

// A failed download: the report, the entry marked failed, the window told.
// A deleted task has told the page "idle" already and tells nothing more.
void CDownLoadTask::Fail(std::u16string_view msg) {
  Report(2, 0, msg);
  if (Removed()) return;
  manager_.MarkFailed(softid_, task_serial_);
  if (notify_window_) PostMessageW(notify_window_, UM_DOWNLOAD_FAILED, static_cast<WPARAM>(softid_), 0);
  PostProgress(6, 0);
}

void CDownLoadTask::StartAttempt() {
  last_percent_ = 0;
  speed_ = 0;
  last_sample_fraction_ = 0.0;
  last_sample_time_ = std::chrono::steady_clock::now();
}

int CDownLoadTask::DownloadAndInstall() {
  DownloadTaskFields fields;
  PvJsonEx::Document document;
  if (!ReadDownloadTask(task_json_, document, fields)) return 0;
  file_name_ = fields.file_name;
  name_ = fields.soft_name;
  if (fields.file_name.empty() || fields.download_url.empty()) return 0;

  logkit::Info("下载开始：{}", LogName());
  Report(0, 0, u"");
  file_path_ += file_name_;
  set_path(file_path_);
  PostProgress(1, 0);

  // Installers run as they are downloaded: never fetched over plain http.
  if (!IsHttps(fields.download_url)) {
    logkit::Error("下载失败：{} url:{} is not https", LogName(), os::Utf16ToUtf8(fields.download_url));
    Fail(u"download_fail code:" + os::Utf8ToUtf16(std::to_string(kUnsupportedProtocol)));
    return 0;
  }
  std::string url = os::Utf16ToAnsi(fields.download_url);

  bool probed = false;
  for (int attempt = 0; attempt < kAttempts && !probed; ++attempt) {
    probed = GetRemoteFileSize(url, probed_size_);
    if (!probed) {
      Sleep(kRetryPauseMs);
      logkit::Info("取文件大小失败，重试  {}", LogName());
    }
    if (Removed()) {
      PostProgress(0, 0);
      return 0;
    }
  }
  if (!probed) {
    logkit::Info("没找到下载包：{}", LogName());
    Fail(u"download_error_getfilesize_fail");
    return 0;
  }

  // A complete file from an earlier download (at least the probed size) is
  // used again; only a plain file of the folder counts, never a link's target.
  std::uint64_t local_size = 0;
  os::HeldFile local_file;
  if (os::InspectFolderFile(file_path_, &local_size, &local_file) == os::FolderFileStatus::kOpened &&
      local_size >= probed_size_) {
    package_ = std::move(local_file);
  } else {
    set_expected_size(probed_size_);
    int result = -1;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      StartAttempt();
      CCurlWarper curl;
      curl.m_kind = kCurlGetToSink;
      curl.m_transferKind = TransferKind::kPackage;
      curl.m_url = url;
      curl.m_headers = curl_slist_append(curl.m_headers, "Content-Type: application/octet-stream");
      curl.m_sink = this;
      result = curl.Perform();
      // A file that cannot be opened or written (a full disk) fails the same
      // way again: no further attempt, and the partial file goes, so that it
      // does not keep the disk full.
      if (failed()) {
        result = kFileError;
        RemoveWrittenFile();
        break;
      }
      // Every byte must have reached the file.
      if (result == 0 && static_cast<std::uint64_t>(written()) != probed_size_) result = kFileError;
      if (result == 0 || result == kAbortedByCallback) break;
      if (attempt + 1 < kAttempts) {
        Sleep(kRetryPauseMs);
        logkit::Info("软件下载失败，重试  {}", LogName());
      }
    }
    if (result != 0) {
      logkit::Info("下载失败：{} url:{} code:{}", LogName(), url, result);
      Fail(u"download_fail code:" + os::Utf8ToUtf16(std::to_string(result)));
      return 0;
    }
    package_ = TakeWrittenFile();
    logkit::Info("下载成功：{}", LogName());
    Report(1, 0, u"download_success");
  }
  // A task deleted meanwhile never runs its installer.
  if (Removed()) {
    PostProgress(0, 0);
    return 0;
  }
  PostProgress(2, 0);
  Install(fields.param, FindMember(document, u"reg"));
  return 1;
}

int CDownLoadTask::OnProgress(int, double fraction) {
  if (Removed()) {
    PostProgress(0, 0);
    return 1;
  }
  int percent = static_cast<int>(fraction * 100);
  if (percent >= last_percent_ + 1) {
    PostProgress(1, percent);
    auto now = std::chrono::steady_clock::now();
    auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_sample_time_).count();
    // Two samples in the same millisecond give no speed; the next one will.
    if (fraction > last_sample_fraction_ && elapsed_ms > 0) {
      double bytes = (fraction - last_sample_fraction_) * static_cast<double>(probed_size_);
      speed_ = static_cast<std::uint32_t>(std::min(bytes / static_cast<double>(elapsed_ms), 4294967295.0));
      last_sample_fraction_ = fraction;
      last_sample_time_ = now;
    }
  }
  last_percent_ = percent;
  return 0;
}
