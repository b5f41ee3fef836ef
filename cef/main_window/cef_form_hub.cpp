// The window message hub: every message the workers, pop-ups and later
// program starts send to the main window goes through one ordered chain.
// A row either handles its message completely (1) or does its work and
// passes the message on to the kit's default handling.
#include "cef/main_window/cef_form.h"

#include <chrono>

#include "cef/common/program_identity.h"
#include "cef/common/window_messages.h"
#include "foundation/handover.h"
#include "platform/log/log.h"
#include "platform/os/text.h"
#include "platform/ui/base/framework_thread.h"
#include "platform/ui/window/win_api.h"

namespace {

constexpr UINT_PTR kLoadingTimerId = 1;
constexpr UINT_PTR kSearchTimerId = 2;

}  // namespace

LRESULT CefForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SETFOCUS:
    case WM_NCLBUTTONDOWN:
      ClosePopupsOnFocus(message);
      break;
    case WM_LBUTTONDOWN:
      ClosePopupsOnClick();
      break;
    case WM_KILLFOCUS:
      ClosePopupsOnKillFocus();
      break;
    case UM_DOWNLOAD_PROGRESS:
      OnDownloadProgress(wparam, lparam);
      return 1;
    case WM_KEYDOWN:
      if (wparam != VK_RETURN) break;
      if (cef_control_ && cef_control_->IsVisible()) SearchCatalogue();
      return 1;
    case UM_SEARCH_KEYWORD:
      SearchCatalogue();
      return 1;
    case UM_DELETE_DOWNLOAD:
      OnDeleteDownload(static_cast<int>(wparam));
      return 1;
    case UM_DOWNLOAD_FAILED:
      OnDownloadFailed(static_cast<int>(wparam));
      return 1;
    case UM_RETRY_DOWNLOAD:
      RetryDownload(static_cast<int>(wparam));
      return 1;
    case UM_SHOW_SEARCH_LIST:
      OnShowSearchListMessage();
      return 1;
    case UM_DOWNLOAD_COUNT:
      ShowDownloadCount(static_cast<int>(wparam));
      return 1;
    case UM_UNINSTALL_ITEM_FOUND:
      OnUninstallItemFound(wparam, lparam);
      return 1;
    case UM_UNINSTALL_LIST_READY:
      OnUninstallListReady(wparam, lparam);
      return 1;
    case UM_UNINSTALL_SOFT:
      OnUninstallSoft(wparam, lparam);
      return 1;
    case UM_SHOW_SOFT_TIP:
      ShowSoftTip(wparam, lparam);
      return 1;
    case UM_UNINSTALL_RESULT:
      OnUninstallResult(wparam, lparam);
      return 1;
    case UM_SET_SEARCH_TEXT:
      OnSetSearchText(wparam, lparam);
      return 1;
    case UM_OPEN_SOFT_PAGE:
      OpenSoftPage(static_cast<int>(wparam), lparam != 0);
      return 1;
    case UM_SHOW_SETTINGS:
      ShowSettingsWindow();
      return 1;
    case UM_OPEN_DOWNLOAD_FOLDER:
      OpenDownloadFolder();
      return 1;
    case UM_SHOW_ABOUT:
      ShowAboutWindow();
      return 1;
    case UM_ICON_READY:
      if (lparam == 1) PutIconIntoSearchRows(static_cast<int>(wparam));
      return 1;
    default:
      break;
  }
  // The scan-done message has a registered id, known only at run time.
  if (message == SoftScanDoneMessage()) {
    OnSoftScanDone(wparam, lparam);
    return 1;
  }
  switch (message) {
    case UM_OPEN_PAGE:
      OpenPage(static_cast<int>(wparam), static_cast<int>(lparam));
      break;
    case UM_RESET_SEARCH_BOX:
      OnResetSearchBox();
      break;
    case UM_HANDOVER_SHARED_MEMORY:
      OnSharedMemoryHandover(wparam);
      break;
    case WM_TIMER:
      OnTimer(wparam);
      break;
    case UM_NETWORK_QUALITY:
      OnNetworkQuality(wparam);
      break;
    case UM_CLOSE_CHOICE:
      OnCloseChoice(message, wparam, lparam);
      return 1;
    case UM_TRAY_NOTIFY:
      OnTrayNotify(lparam);
      break;
    default:
      break;
  }
  return nim_comp::ShadowWndBase::HandleMessage(message, wparam, lparam);
}

void CefForm::OnDownloadProgress(WPARAM wparam, LPARAM lparam) {
  if (wparam == 0) return;
  // The sender allocated the text; it is ours now.
  std::unique_ptr<std::u16string> owned(reinterpret_cast<std::u16string*>(wparam));
  std::u16string json = *owned;
  owned.reset();
  CallRefreshSoftState(json);
  UpdateDownloadRing(json);
  HandProgressToDownloads(json, static_cast<std::uint64_t>(lparam));
}

bool CefForm::CallRefreshSoftState(const std::u16string&) { return false; }

bool CefForm::UpdateDownloadRing(const std::u16string&) { return false; }

void CefForm::ShowDownloadCount(int) {}

void CefForm::OnDeleteDownload(int softid) { RemoveDownloadTask(softid); }

void CefForm::OnDownloadFailed(int) {}

void CefForm::OpenSoftPage(int softid, bool install) {
  std::u16string url = CatalogueHome() + os::Utf8ToUtf16(std::to_string(softid)) + u".html";
  if (install) url += u"?install&showpop=0";
  if (cef_control_) cef_control_->LoadURL(url);
}

void CefForm::OpenPage(int code, int softid) {
  logkit::Info("main window: UM_OPEN_PAGE {} {}", code, softid);
  ShowCommand(SW_RESTORE);
  ActivateNow();
  if (code > 0) {
    static const char16_t* const kStartPages[] = {u"uninstall", u"update", u"lbrclean_desk", u"popad"};
    if (code <= 4) start_page_ = kStartPages[code - 1];
    ApplyStartPage();
  }
  if (softid > 0) {
    start_download_ = os::Utf8ToUtf16(std::to_string(softid));
    std::u16string url = CatalogueHome() + start_download_ + (start_page_ == u"popad" ? u".html?ad" : u".html");
    if (cef_control_) cef_control_->LoadURL(url);
  }
}

void CefForm::OnSharedMemoryHandover(WPARAM kind) {
  if (kind == 1) {
    std::u16string text = TakeHandOverText(kUrlSharedMemory);
    logkit::Info("main window: UM_HANDOVER_SHARED_MEMORY 1 {}", os::Utf16ToUtf8(text));
    OpenDownloadDialog(text);
    return;
  }
  if (kind == 2) {
    // Read and emptied here, so that the second start never waits behind
    // MiscThread's work; the engine's completion is handled there.
    std::u16string text = TakeHandOverText(kGidSharedMemory);
    logkit::Info("main window: UM_HANDOVER_SHARED_MEMORY 2 {}", os::Utf16ToUtf8(text));
    nbase::ThreadManager::PostTask(kMiscThreadId, [text] { OnDownloadEngineNotice(text); });
    return;
  }
  logkit::Warn("main window: UM_HANDOVER_SHARED_MEMORY with unknown kind {}", kind);
}

void CefForm::OnTimer(UINT_PTR timer_id) {
  if (timer_id == kSearchTimerId) {
    SendMessageW(GetHWND(), UM_SHOW_SEARCH_LIST, 0, 0);
    KillTimer(kSearchTimerId);
  }
}

void CefForm::OnNetworkQuality(WPARAM) {}

void CefForm::ClosePopupsOnFocus(UINT) {}

void CefForm::ClosePopupsOnClick() {}

void CefForm::ClosePopupsOnKillFocus() {}
