#include "cef/installed/install_ravuzuz.h"

#include "cef/common/window_messages.h"
#include "foundation/heap_trim.h"
#include "foundation/PvJsonEx.h"
#include "foundation/path_utils.h"
#include "foundation/softWebApi.h"
#include "platform/log/log.h"
#include "platform/os/handles.h"
#include "platform/os/window_calls.h"

namespace {

// The last good catalogue reply, before the main-file search, for whoever
// looks into a user's machine; nothing reads it.
std::u16string LocalCachePath() { return GetExeDir() + u"data\\ravuzuz\\localCache.dat"; }

bool Parses(const std::u16string& text) {
  PvJsonEx::Document document;
  return !text.empty() && document.Parse(text);
}

}  // namespace

CInstallRavuZuz* CInstallRavuZuz::GetInstance() {
  static CInstallRavuZuz* instance = new CInstallRavuZuz();
  return instance;
}

UINT CInstallRavuZuz::ScanDoneMessage() {
  static const UINT message = RegisterWindowMessageW(kSoftScanDoneMessageName);
  return message;
}

void CInstallRavuZuz::Start() {
  if (!stop_event_) stop_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!scan_event_) scan_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  Stop(SimpleThread::kStopWaitMs);
  if (!worker_.Start(this, nullptr, nullptr, stop_event_)) logkit::Error("scanner: the worker did not start");
  RequestScan();
}

bool CInstallRavuZuz::Stop(DWORD wait_ms) {
  const bool ended = worker_.Stop(wait_ms);
  // The stop event also cuts the key reading of a scan on another thread, and
  // a new worker would end on it at once: it is set only while stopping.
  if (stop_event_) ResetEvent(stop_event_);
  return ended;
}

void CInstallRavuZuz::RequestScan() {
  if (scan_event_) SetEvent(scan_event_);
}

DWORD CInstallRavuZuz::Run(void*) {
  const HANDLE events[] = {stop_event_, scan_event_};
  for (;;) {
    DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (which != WAIT_OBJECT_0 + 1) return 0;
    Scan();
    // A scan (the first one ends the start-up) frees its requests, replies
    // and parsed documents at once.
    ReturnFreedHeap();
  }
}

void CInstallRavuZuz::Scan() {
  InstalledSoftRecordList programs;
  ReadUninstallKeys(programs);

  std::u16string reply;
  int failed_batches = 0;
  CSoftWebApi::Instance().GetSoftInfo(programs, reply, &failed_batches);
  if (programs.empty()) reply = u"{\"softList\":[]}";  // nothing installed is a good answer

  // A failed, partial or unreadable reply keeps the last good result: the
  // badge and the stored update list would otherwise lose programs that are
  // still installed.
  if (failed_batches > 0 || !Parses(reply)) {
    logkit::Warn("scanner: the catalogue match failed ({} of the batches, reply {} characters); the last result stays",
                 failed_batches, reply.size());
    std::lock_guard<std::mutex> hold(lock_);
    PostMessageW(HWND_BROADCAST, ScanDoneMessage(), 0, 1);
    return;
  }

  PvJsonEx::Document cache;
  if (cache.Parse(reply) && !cache.SaveFile(LocalCachePath()))
    logkit::Info("scanner: localCache.dat not written");

  FindMainFiles(reply);
  Publish(std::move(reply));
}

void CInstallRavuZuz::Publish(std::u16string result) {
  std::lock_guard<std::mutex> hold(lock_);
  std::u16string unused;
  update_count_.store(CountUpdates(result, false, unused));
  PostMessageW(HWND_BROADCAST, ScanDoneMessage(), 0, 1);
  scan_result_ = std::move(result);
}

std::u16string CInstallRavuZuz::GetScanResult() {
  std::lock_guard<std::mutex> hold(lock_);
  return scan_result_;
}

int CInstallRavuZuz::RecountUpdates(bool build_list, std::u16string& list) {
  std::lock_guard<std::mutex> hold(lock_);
  if (scan_result_.empty()) return -1;
  int count = CountUpdates(scan_result_, build_list, list);
  update_count_.store(count);
  return count;
}

bool CInstallRavuZuz::GetInstalledFilePath(int softid, std::u16string& path) {
  return FindFilePathInResult(GetScanResult(), softid, path);
}

std::u16string CInstallRavuZuz::RescanAndGetFilePath(int softid) {
  Scan();
  std::u16string path;
  FindFilePathInResult(GetScanResult(), softid, path);
  return path;
}

void CInstallRavuZuz::ResetForTesting() {
  std::lock_guard<std::mutex> hold(lock_);
  scan_result_.clear();
  update_count_.store(0);
}
