// Downloads in the main window: the download manager's start-up, the task
// lists' share of the progress and delete/retry messages, and the natives
// "DownloadFile", "GetSoftState", "cancelinstall".
#include "cef/main_window/cef_form.h"

#include <fmt/format.h>

#include "cef/common/window_messages.h"
#include "cef/download_windows/download_form.h"
#include "cef/download_windows/download_windows.h"
#include "cef/downloads/download_folder.h"
#include "cef/downloads/download_task_mgr.h"
#include "cef/downloads/icon_cache.h"
#include "cef/main_window/native_params.h"
#include "platform/os/debug_output.h"
#include "platform/os/fileapi.h"
#include "platform/os/shell_execute.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"

void CefForm::StartIconWorker(HWND) { ZuDownloadIconMgr::GetInstance().StartWorker(); }

void CefForm::StartDownloadManager(HWND window) {
  CDownLoadTaskMgr& manager = CDownLoadTaskMgr::GetInstance();
  manager.SetNotifyWindow(window);
  manager.LoadTaskList();
}

void CefForm::HandProgressToDownloads(const std::u16string& json, std::uint64_t task_serial) {
  CDownLoadTaskMgr::GetInstance().UpdateState(json, task_serial);
  if (DownloadForm* window = VisibleDownloadManager()) {
    OutputDebugStringW((u"\r\n RefreshSoftState:" + json).c_str());
    window->OnProgress(json);
  }
}

void CefForm::RemoveDownloadTask(int softid) {
  CDownLoadTaskMgr::GetInstance().DeleteTask(softid);
  if (DownloadForm* window = VisibleDownloadManager()) window->ForgetRecord(softid);
}

void CefForm::RetryDownload(int softid) {
  std::u16string task_json = CDownLoadTaskMgr::GetInstance().RunningTaskJson(softid);
  OnDeleteDownload(softid);
  // An empty text (the task is gone) is refused there.
  CDownLoadTaskMgr::GetInstance().AddTask(task_json);
  if (DownloadForm* window = VisibleDownloadManager()) window->ShowTab(DownloadForm::kTabDownloading);
}

void CefForm::OpenDownloadFolder() {
  std::u16string folder;
  if (!GetDownloadFolder(folder)) return;
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  ShellExecuteW(nullptr, u"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

CppFunction CefForm::DownloadFileNative() { return WeakNative(&CefForm::NativeDownloadFile); }

CppFunction CefForm::GetSoftStateNative() { return WeakNative(&CefForm::NativeGetSoftState); }

CppFunction CefForm::CancelInstallNative() { return WeakNative(&CefForm::NativeCancelInstall); }

void CefForm::NativeDownloadFile(const std::string& params, CppReplyCallback reply) {
  bool added = CDownLoadTaskMgr::GetInstance().AddTask(os::Utf8ToUtf16(params));
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetBool(u"result", added);
  reply(true, CefValueToJson(answer));
}

void CefForm::NativeGetSoftState(const std::string& params, CppReplyCallback reply) {
  int softid = ParseJsonToCefDictionary(params)->GetInt(u"softid");
  int state = 0, progress = 0;
  CDownLoadTaskMgr::GetInstance().FindState(softid, state, progress);
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetInt(u"softid", softid);
  answer->SetInt(u"state", state);
  answer->SetInt(u"progress", progress);
  std::string text = CefValueToJson(answer);
  OutputDebugStringA(fmt::format("debug_GetSoftState = {} \n", text).c_str());
  // State and progress 0 (a program in no list) get no answer from the bridge.
  reply(true, text);
}

void CefForm::NativeCancelInstall(const std::string& params, CppReplyCallback reply) {
  int softid = ParseJsonToCefDictionary(params)->GetInt(u"softid");
  if (!PostMessageW(GetHWND(), UM_DELETE_DOWNLOAD, static_cast<WPARAM>(softid), 0)) {
    reply(true, "Cancel Failed");
    return;
  }
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetBool(u"result", true);
  reply(true, CefValueToJson(answer));
}
