#include "cef/downloads/icon_cache.h"

#include <fmt/format.h>

#include <atomic>

#include "platform/os/handles.h"

#include "cef/common/window_messages.h"
#include "cef/downloads/file_sink.h"
#include "foundation/heap_trim.h"
#include "foundation/path_utils.h"
#include "platform/log/log.h"
#include "platform/os/fileapi.h"
#include "platform/os/shell_folders.h"
#include "platform/os/processes.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"
#include "platform/ui/core/global_manager.h"

// One picture to fetch: the bytes go to a sibling file of the target, which
// replaces the target only when the transfer succeeded, so a failed request
// never leaves an error page or a truncated picture under the cached name.
// The sibling carries the process id: two processes of the program on one
// folder (a second start beside the first) may fetch one picture at once.
class CDownIconTask : public CFileDownloadSink {
 public:
  CDownIconTask(std::u16string url, std::u16string target, int wparam, int lparam, HWND window)
      : CFileDownloadSink(target + u"." + os::Utf8ToUtf16(std::to_string(GetCurrentProcessId())) + u".download"),
        url(std::move(url)),
        target(std::move(target)),
        wparam(wparam),
        lparam(lparam),
        window(window) {
    set_expected_size(kPictureWriteBuffer);
  }

  // Icons are a few kilobytes; a larger picture costs a few more writes.
  static constexpr std::uint64_t kPictureWriteBuffer = 16 * 1024;

  int OnProgress(int, double) override { return cancel && cancel->load() ? 1 : 0; }

  std::u16string url;
  std::u16string target;
  int wparam;
  int lparam;
  HWND window;
  std::shared_ptr<std::atomic<bool>> cancel;
};

namespace {

std::u16string TempFolder() {
  char16_t buffer[MAX_PATH + 1] = {};
  DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  std::u16string folder(buffer, length <= MAX_PATH ? length : 0);
  AppendBackslash(folder);
  return folder;
}

bool HoldsPicture(const std::u16string& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  return ui::GlobalManager::IsImageFile(path);
}

// FNV-1a, 64 bits, over the URL's UTF-8 bytes.
std::uint64_t UrlHash(const std::u16string& url) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char byte : os::Utf16ToUtf8(url)) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The extension of the URL's last path segment when it names a picture kind.
std::u16string PictureExtension(const std::u16string& url) {
  std::u16string path = url.substr(0, url.find_first_of(u"?#"));
  std::size_t slash = path.find_last_of(u'/');
  std::u16string segment = slash == std::u16string::npos ? path : path.substr(slash + 1);
  std::size_t dot = segment.find_last_of(u'.');
  if (dot != std::u16string::npos) {
    std::u16string ext = segment.substr(dot + 1);
    for (char16_t& c : ext)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    for (const char16_t* known : {u"png", u"jpg", u"jpeg", u"gif", u"bmp", u"svg"})
      if (ext == known) return u"." + ext;
  }
  return u".img";
}

}  // namespace

ZuDownloadIconMgr& ZuDownloadIconMgr::GetInstance() {
  // Never destroyed: task threads and the exit sequence may still call it.
  static ZuDownloadIconMgr* instance = [] {
    std::u16string program = GetExeDir();
    CreateDirectoryTree(program + u"data\\softicon\\softicon48\\");
    return new ZuDownloadIconMgr(program + u"softiconcache\\", TempFolder());
  }();
  return *instance;
}

ZuDownloadIconMgr::ZuDownloadIconMgr(std::u16string icon_folder, std::u16string temp_folder)
    : icon_folder_(std::move(icon_folder)), temp_folder_(std::move(temp_folder)) {
  CreateDirectoryTree(icon_folder_);
  StartWorker();
}

ZuDownloadIconMgr::~ZuDownloadIconMgr() { Stop(); }

void ZuDownloadIconMgr::StartWorker() {
  std::lock_guard<std::mutex> guard(lock_);
  if (worker_.thread && WaitForSingleObject(worker_.thread, 0) != WAIT_OBJECT_0) return;
  worker_.Stop(0);
  stopping_ = false;
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  if (!worker_.Start(this, cancel_.get())) logkit::Error("icon cache: cannot start the worker thread");
}

int ZuDownloadIconMgr::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    if (cancel_) cancel_->store(true);
    queue_.clear();
  }
  work_.notify_all();
  worker_.Stop(kStopWaitMs);
  return 1;
}

void ZuDownloadIconMgr::DownloadIcon(const std::u16string& url, int softid, int tag, HWND window) {
  if (url.empty() || softid == 0) return;
  Queue(std::make_unique<CDownIconTask>(url, IconFilePath(softid), softid, tag, window));
}

void ZuDownloadIconMgr::DownloadIconToFolder(const std::u16string& url, int softid, const std::u16string& folder) {
  if (url.empty()) return;
  std::u16string target = folder;
  AppendBackslash(target);
  Queue(std::make_unique<CDownIconTask>(url, target + os::Utf8ToUtf16(fmt::format("{}.png", softid)), softid, 0, nullptr));
}

void ZuDownloadIconMgr::DownloadImage(const std::u16string& url, int tag, HWND window) {
  if (url.empty()) return;
  Queue(std::make_unique<CDownIconTask>(url, ImageFilePath(url), 0, tag, window));
}

void ZuDownloadIconMgr::Queue(std::unique_ptr<CDownIconTask> task) {
  // A request after Stop (or after the worker ended) starts a worker again.
  if (!worker_.thread || WaitForSingleObject(worker_.thread, 0) == WAIT_OBJECT_0 || stopping_) StartWorker();
  {
    std::lock_guard<std::mutex> guard(lock_);
    queue_.push_back(std::move(task));
  }
  work_.notify_one();
}

DWORD ZuDownloadIconMgr::Run(void* argument) {
  auto* cancel = static_cast<std::atomic<bool>*>(argument);
  for (;;) {
    std::vector<std::unique_ptr<CDownIconTask>> batch;
    {
      std::unique_lock<std::mutex> guard(lock_);
      work_.wait(guard, [&] { return cancel->load() || !queue_.empty(); });
      if (cancel->load()) return 0;
      batch.swap(queue_);
      for (auto& task : batch) task->cancel = cancel_;
    }
    for (auto& task : batch) {
      if (cancel->load()) return 0;
      RunTask(*task);
    }
    batch.clear();
    ReturnFreedHeap();
  }
}

void ZuDownloadIconMgr::RunTask(CDownIconTask& task) {
  CreateDirectoryTree(GetFolderOfPath(task.target));
  CCurlWarper curl;
  curl.m_kind = kCurlGetToSink;
  curl.m_transferKind = TransferKind::kPicture;
  curl.m_url = os::Utf16ToAnsi(task.url);
  curl.m_headers = curl_slist_append(curl.m_headers, "Content-Type: application/octet-stream");
  curl.m_sink = &task;
  int result = curl.Perform();
  if (result == 0 && !task.failed() &&
      MoveFileExW(task.path().c_str(), task.target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    if (task.window) PostMessageW(task.window, UM_ICON_READY, static_cast<WPARAM>(task.wparam), task.lparam);
    return;
  }
  logkit::Info("icon cache: {} not stored (result {})", os::Utf16ToUtf8(task.url), result);
  task.RemoveWrittenFile();
}

std::u16string ZuDownloadIconMgr::IconFilePath(int softid) const {
  return icon_folder_ + os::Utf8ToUtf16(fmt::format("{}.png", softid));
}

bool ZuDownloadIconMgr::HasIconFile(int softid) const {
  return GetFileAttributesW(IconFilePath(softid).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::u16string ZuDownloadIconMgr::ImageFilePath(const std::u16string& url) const {
  return temp_folder_ + os::Utf8ToUtf16(fmt::format("img_{:016x}", UrlHash(url))) + PictureExtension(url);
}

std::u16string ZuDownloadIconMgr::GetIconPath(int softid) const {
  std::u16string path = IconFilePath(softid);
  return HoldsPicture(path) ? path : std::u16string(kDefaultSoftIcon);
}

std::u16string ZuDownloadIconMgr::GetImagePath(const std::u16string& url) const {
  std::u16string path = ImageFilePath(url);
  return HoldsPicture(path) ? path : std::u16string(kDefaultImage);
}
