// The window message hub: every message the workers, pop-ups and later
// program starts send to the main window goes through one ordered chain.
// A row either handles its message completely (1) or does its work and
// passes the message on to the kit's default handling.
#include "cef/main_window/cef_form.h"

#include <chrono>

#include <fmt/format.h>

#include "cef/common/program_identity.h"
#include "cef/common/window_messages.h"
#include "cef/main_window/js_string.h"
#include "foundation/PvJsonEx.h"
#include "foundation/handover.h"
#include "platform/log/log.h"
#include "platform/os/debug_output.h"
#include "platform/os/message_origin.h"
#include "platform/os/text.h"
#include "platform/ui/base/framework_thread.h"
#include "platform/ui/control/box.h"
#include "platform/ui/control/button.h"
#include "platform/ui/control/progress.h"
#include "platform/ui/control/rich_edit.h"
#include "platform/ui/shell/win_shell.h"
#include "platform/ui/window/win_api.h"

namespace {

constexpr UINT_PTR kLoadingTimerId = 1;
constexpr UINT_PTR kSearchTimerId = 2;
// The loading sprite: frames of 230 x 280 side by side.
constexpr int kLoadingFrames = 9;
constexpr int kLoadingFrameWidth = 230;
constexpr int kLoadingFrameHeight = 280;
constexpr int kWeakNetworkBannerMs = 3000;
constexpr int64_t kWeakNetworkQuietMinutes = 3;

int64_t MonotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// What another process may ask of the main window: the requests of a later
// program start, the close request, the tray's notices (the notification
// area is another process on the desktop) and the scan-done broadcast.
// Everything else (pointers among them) only this process sends.
bool CefForm::AcceptsFromOtherProcess(UINT message) {
  return message == UM_OPEN_PAGE || message == UM_HANDOVER_SHARED_MEMORY || message == WM_CLOSE ||
         message == UM_TRAY_NOTIFY || message == SoftScanDoneMessage();
}

LRESULT CefForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (os::TakeOtherProcessMark() && !AcceptsFromOtherProcess(message)) {
    logkit::Warn("main window: message {} from another process dropped (wParam {}, lParam {})", message, wparam, lparam);
    return 0;
  }
  switch (message) {
    case WM_SETFOCUS:
    case WM_NCLBUTTONDOWN:
      ClosePopupsOnFocus(message);
      break;
    case WM_LBUTTONDOWN:
      ClosePopupsOnClick(lparam);
      break;
    case WM_KILLFOCUS:
      ClosePopupsOnKillFocus(wparam);
      break;
    case WM_SHOWWINDOW:
      if (wparam) LeaveTray();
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

bool CefForm::CallRefreshSoftState(const std::u16string& json) {
  if (json.empty()) return false;
  // The text goes in as a string literal, escaped, so that any path or
  // speed text reaches the page as it was.
  std::u16string script = u"RefreshSoftState('" + EscapeForJsString(json) + u"')";
  OutputDebugStringW((u"\r\n RefreshSoftState = " + script + u" \n").c_str());
  CefRefPtr<CefBrowser> browser =
      cef_control_ && cef_control_->GetBrowserHandler() ? cef_control_->GetBrowserHandler()->GetBrowser() : nullptr;
  if (browser && browser->GetMainFrame()) {
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    frame->ExecuteJavaScript(script, frame->GetURL(), 0);
  }
  return true;
}

bool CefForm::UpdateDownloadRing(const std::u16string& json) {
  PvJsonEx::Document progress;
  if (!progress.Parse(json)) return false;
  int percent = static_cast<int>(progress[u"progress"].GetInt64());
  int state = static_cast<int>(progress[u"state"].GetInt64());
  if (!download_circleprogress_ || !btn_down_) return true;
  if (state == 0 || state == 3 || state == 6) {
    download_circleprogress_->SetValue(0);
    download_circleprogress_->SetVisible(false);
    btn_down_->SetVisible(true);
    return true;
  }
  download_circleprogress_->SetValue(state == 2 ? 100 : percent);
  download_circleprogress_->SetBkImage(u"./skin/images/ellipse_progress_bg.png");
  download_circleprogress_->SetVisible(true);
  btn_down_->SetVisible(false);
  return true;
}

void CefForm::ShowDownloadCount(int count) {
  logkit::Info("main window: download badge {}", count);
  if (count <= 0) {
    if (download_circleprogress_) download_circleprogress_->SetVisible(false);
    if (btn_down_) btn_down_->SetVisible(true);
  }
  ShowCountBadge(lbl_down_count_, count);
}

namespace {

// What the page is told about a program that is no longer downloading.
std::u16string IdleProgressJson(int softid) {
  PvJsonEx::Document idle;
  idle[u"softid"].SetInt(softid);
  idle[u"progress"].SetInt(0);
  idle[u"state"].SetInt(0);
  idle[u"speed"].SetString(u"");
  return idle.Serialize();
}

}  // namespace

void CefForm::OnDeleteDownload(int softid) {
  RemoveDownloadTask(softid);
  CallRefreshSoftState(IdleProgressJson(softid));
}

void CefForm::OnDownloadFailed(int softid) { CallRefreshSoftState(IdleProgressJson(softid)); }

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
  if (timer_id == kLoadingTimerId) {
    int right = loading_frame_ * kLoadingFrameWidth;
    int left = right - kLoadingFrameWidth;
    if (lbl_loading_)
      lbl_loading_->SetBkImage(os::Utf8ToUtf16(fmt::format(
          "file='./skin/images/img_loading.png' sourcescale='true' source='{},0,{},{}'", left, right, kLoadingFrameHeight)));
    loading_frame_ = loading_frame_ >= kLoadingFrames ? 1 : loading_frame_ + 1;
    return;
  }
  if (timer_id == kSearchTimerId) {
    SendMessageW(GetHWND(), UM_SHOW_SEARCH_LIST, 0, 0);
    KillTimer(kSearchTimerId);
  }
}

void CefForm::OnNetworkQuality(WPARAM weak) {
  if (weak == 0) return;
  std::lock_guard<std::mutex> hold(weak_network_lock_);
  int64_t now = monotonic_clock_ ? monotonic_clock_() : MonotonicNanoseconds();
  // Whole minutes since the banner was last shown; never shown counts as long ago.
  bool shown_before = weak_network_last_shown_ != kNeverShown;
  if (shown_before && (now - weak_network_last_shown_) / 60'000'000'000LL < kWeakNetworkQuietMinutes) return;
  weak_network_last_shown_ = now;
  if (weak_network_alert_) weak_network_alert_->SetVisible(true);
  nbase::ThreadManager::PostDelayedTask(kUiThreadId, ToWeakCallback([this] {
                                          if (weak_network_alert_) weak_network_alert_->SetVisible(false);
                                        }),
                                        nbase::TimeDelta::FromMilliseconds(kWeakNetworkBannerMs));
}

void CefForm::ClosePopupsOnFocus(UINT message) {
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(GetHWND(), &cursor);
  if (edit_search_def_ && edit_search_ && !edit_search_def_->GetPos().IsPointIn(ui::CPoint(cursor.x, cursor.y)) &&
      edit_search_->IsFocused())
    MoveFocusOffSearchBox();
  if (message == WM_NCLBUTTONDOWN) {
    HideSearchPopups();
    LeaveEmptyUninstallBox(ui::CPoint(cursor.x, cursor.y));
  }
}

void CefForm::ClosePopupsOnClick(LPARAM point) {
  ui::CPoint cursor(GET_X_LPARAM(point), GET_Y_LPARAM(point));
  if (edit_search_ && !edit_search_->GetPos().IsPointIn(cursor)) {
    HideSearchPopups();
    MoveFocusOffSearchBox();
  }
  LeaveEmptyUninstallBox(cursor);
  ui::Control* tip = FindControl(u"tip_uninstall");
  if (tip && tip->IsVisible() && !tip->GetPos().IsPointIn(cursor)) tip->SetVisible(false);
}

void CefForm::ClosePopupsOnKillFocus(WPARAM gaining) {
  // The keyboard went into the browser, or away from the program: judged at
  // once. A window manager takes the focus from the window before the press
  // it passes on reaches a pop-up (that press then activates the pop-up):
  // gone to no window of ours, a pop-up under the pointer is the one the
  // user is pressing into.
  if (!ui::Window::FromHWND(reinterpret_cast<HWND>(gaining))) {
    logkit::Info("main window: the keyboard left for {}", gaining ? "a native child" : "no window of ours");
    HideSearchPopupsOnKillFocus(gaining ? PopupActivation::kMustHaveIt : PopupActivation::kMayBeOnItsWay);
    return;
  }
  // Another of our windows was activated. The window system tells of the
  // activations the program made itself (showing a pop-up, then taking the
  // activation back) later than they happened: judged once those reports
  // are in, and only when the window has not got the activation back.
  nbase::ThreadManager::PostTask(kUiThreadId, ToWeakCallback([this] {
                                   if (GetForegroundWindow() != GetHWND())
                                     HideSearchPopupsOnKillFocus(PopupActivation::kMustHaveIt);
                                 }));
}

void CefForm::LeaveEmptyUninstallBox(const ui::CPoint& cursor) {
  // The press comes before the kit's own handling, so a press into the box
  // finds it still unfocused and gives it the keyboard afterwards. Pressed
  // elsewhere with nothing typed, the box is left: it gives up the keyboard
  // and shows its prompt again, also where the press lands on something
  // that takes no focus itself (a filter option, the title bar).
  if (edit_uninstall_search_ && edit_uninstall_search_->IsFocused() && edit_uninstall_search_->GetText().empty() &&
      !edit_uninstall_search_->GetPos().IsPointIn(cursor))
    SetFocusControl(nullptr);
}

void CefForm::MoveFocusOffSearchBox() {
  // The focus leaves the title bar's box. It does not go into the uninstall
  // pane's box: a focused empty box hides its prompt, and the user pressed
  // somewhere else.
  if (edit_search_ && edit_search_->IsFocused()) SetFocusControl(nullptr);
  ShowSearchHint(true);
}
