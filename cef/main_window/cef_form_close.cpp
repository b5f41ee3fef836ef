// Closing the main window and ending the program.
//
// Every way of closing meets one decision: the close button, Alt+F4 and the
// window manager's close (the system close command) ask DecideClose; the
// close prompt's and the tray menu's exit come to OnCloseChoice. Each exit
// that a user asked for first warns about running downloads. A stop signal
// exits in the same order without asking. WM_CLOSE itself (what the decision
// posts, and what other programs send) runs the close-button exit sequence.
#include "cef/main_window/cef_form.h"

#include <functional>
#include <mutex>

#include "browser/cef_manager.h"
#include "cef/common/window_messages.h"
#include "cef/common/program_identity.h"
#include "cef/downloads/download_task_mgr.h"
#include "cef/downloads/icon_cache.h"
#include "cef/installed/ignore_update_config.h"
#include "cef/main_window/disk_allert_wnd.h"
#include "cef/main_window/hot_words_stop.h"
#include "cef/main_window/tray_icon.h"
#include "foundation/clientIdentity.h"
#include "foundation/serverApi.h"
#include "foundation/string_utils.h"
#include "platform/log/log.h"
#include "platform/os/console_control.h"
#include "platform/ui/base/framework_thread.h"
#include "platform/ui/shell/win_shell.h"
#include "platform/ui/window/win_api.h"

namespace {

// The window's exit, posted to the UI thread by the stop-signal handler.
std::mutex stop_request_lock;
std::function<void()> stop_request;
bool stop_under_way = false;

BOOL OnStopSignal(DWORD kind) {
  std::lock_guard<std::mutex> hold(stop_request_lock);
  // A second signal while the exit runs ends the process at once.
  if (!stop_request || stop_under_way) return FALSE;
  stop_under_way = true;
  logkit::Info("main window: stop signal {}; exiting in order", kind);
  nbase::ThreadManager::PostTask(kUiThreadId, stop_request);
  return TRUE;
}

}  // namespace

void CefForm::DecideClose() {
  if (ReadSoftIniString(u"ShowExitMsg") != u"No") {
    DiskAllertWnd::Open(GetHWND());
    return;
  }
  if (ReadSoftIniString(u"CloseWnd") == u"No") {
    MinimizeToTray();
    return;
  }
  if (!ConfirmExitWithDownloads()) return;
  Close(1);
}

bool CefForm::ConfirmExitWithDownloads() {
  CDownLoadTaskMgr& downloads = CDownLoadTaskMgr::GetInstance();
  // A failed task stays listed until the user retries or deletes it: it is
  // nothing the exit would cut short.
  std::vector<SoftItemRecord> running;
  for (SoftItemRecord& task : downloads.CopyRunningList())
    if (task.state == kTaskDownloading || task.state == kTaskDownloaded || task.state == kTaskListed)
      running.push_back(std::move(task));
  if (running.empty()) return true;
  const nbase::WeakFlag alive = GetWeakFlag();
  int answer = MessageBoxW(GetHWND(), u"有下载任务待完成，退出后无法继续下载！", u"提示", MB_YESNO | MB_ICONQUESTION);
  // The box ran a loop of its own: the window may be gone by now.
  if (alive.expired() || exit_started_ || answer != IDYES) return false;
  for (const SoftItemRecord& task : running) downloads.DeleteTask(task.softid);
  logkit::Info("exit: {} running download(s) deleted", running.size());
  return true;
}

LRESULT CefForm::OnCloseChoice(UINT, WPARAM wparam, LPARAM) {
  if (wparam == 0) {
    MinimizeToTray();
    return 0;
  }
  if (!ConfirmExitWithDownloads()) return 0;
  ExitWithoutAsking();
  return 0;
}

void CefForm::ExitWithoutAsking() {
  if (exit_started_) return;
  exit_started_ = true;
  logkit::Info("exit: by choice");
  if (DeleteMainTrayIcon(GetHWND())) logkit::Info("exit: tray icon removed");
  RemoveClipboardFormatListener(GetHWND());
  ShowWindow(true, true);
  ShowWindow(false, false);
  SaveDownloadList();
  StopServicesForExit();
  DestroyWindow(GetHWND());
}

LRESULT CefForm::OnClose(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;  // the kit's default processing destroys the window
  if (exit_started_) return 0;
  exit_started_ = true;
  logkit::Info("exit: window closed");
  // The icon would outlive its window otherwise (a close sent while hidden).
  if (DeleteMainTrayIcon(GetHWND())) logkit::Info("exit: tray icon removed");
  RemoveClipboardFormatListener(GetHWND());
  ShowWindow(true, true);
  ShowWindow(false, false);
  SaveDownloadList();
  CServerApi::Get().ReportLog(4, 34, Utf8ToAnsi("关闭程序"), true);
  StopServicesForExit();
  return 0;
}

void CefForm::StopServicesForExit() {
  StopHotWordsForExit();
  logkit::Info("exit: hot words stopped");
  ZuDownloadIconMgr::GetInstance().Stop();
  logkit::Info("exit: icon worker stopped");
  CIgnoreUpdateConfig::GetInstance()->Save();
  logkit::Info("exit: ignore list saved");
  QuitBrowserManagerOnce();
}

void CefForm::QuitBrowserManagerOnce() {
  if (quit_asked_) return;
  quit_asked_ = true;
  logkit::Info("exit: browser manager asked to quit");
  CefManager::GetInstance()->PostQuitMessage(0);
}

void CefForm::SaveDownloadList() {
  // The manager writes a copy of its finished list taken under its lock (and
  // logs a write that failed; an empty list leaves an empty file).
  CDownLoadTaskMgr::GetInstance().SaveTaskList();
  logkit::Info("exit: download list saved");
}

LRESULT CefForm::OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
  logkit::Info("main window: destroyed");
  {
    std::lock_guard<std::mutex> hold(stop_request_lock);
    stop_request = nullptr;
  }
  SetConsoleCtrlHandler(OnStopSignal, FALSE);
  // A window destroyed by other means still ends the UI loop.
  QuitBrowserManagerOnce();
  return nim_comp::ShadowWndBase::OnDestroy(message, wparam, lparam, handled);
}

LRESULT CefForm::MessageHandler(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  if (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE) {
    handled = true;
    DecideClose();
    return 0;
  }
  return nim_comp::ShadowWndBase::MessageHandler(message, wparam, lparam, handled);
}

void CefForm::ListenForStopSignals() {
  {
    std::lock_guard<std::mutex> hold(stop_request_lock);
    stop_request = ToWeakCallback([this] { ExitWithoutAsking(); });
    stop_under_way = false;
  }
  SetConsoleCtrlHandler(OnStopSignal, TRUE);
}
