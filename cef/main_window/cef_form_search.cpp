// The title bar's search box: its events and typing timer, Enter and the
// catalogue's search page, the hint, the search drop-down and the hot-word
// pop-up, and the loading overlay shown while a catalogue page loads.
#include <memory>

#include "cef/common/window_messages.h"
#include "cef/discovery/hot_word_cfg_mgr.h"
#include "cef/discovery/hotword_form.h"
#include "cef/discovery/popup_placement.h"
#include "cef/discovery/search_list_form.h"
#include "cef/discovery/searchlist_item.h"
#include "cef/discovery/soft_lookups.h"
#include "cef/main_window/cef_form.h"
#include "foundation/urlEncode.h"
#include "platform/log/log.h"
#include "platform/os/debug_output.h"
#include "platform/os/text.h"
#include "platform/ui/control/box.h"
#include "platform/ui/control/button.h"
#include "platform/ui/control/rich_edit.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/nim_comp/windows_manager.h"
#include "platform/ui/shell/win_shell.h"
#include "platform/ui/window/win_api.h"

namespace {

constexpr UINT_PTR kLoadingTimerId = 1;
constexpr UINT_PTR kSearchTimerId = 2;
constexpr UINT kLoadingFrameMs = 300;
// Pop-ups hang just below the search frame around the box they belong to
// (the box's own height plus the frame's margin), not over the text.
constexpr int kPopupGapBelowBox = 4;
// The hot-word pop-up's drop shadow reaches this far outside its edges (at
// 96 dpi); the pop-up hangs low enough that it stays off the box above it.
constexpr int kHotwordShadowReach = 12;

constexpr char16_t kMarkChosen[] = u"click";

template <class Form>
Form* LivePopup(const char16_t* class_and_id) {
  return dynamic_cast<Form*>(nim_comp::WindowsManager::GetInstance()->GetWindow(class_and_id, class_and_id));
}

void HideIfVisible(ui::Window* popup) {
  if (popup && popup->IsWindow() && popup->IsWindowVisible()) popup->ShowWindow(false, false);
}

}  // namespace

void CefForm::StartHotWords(HWND window) { CHotWordCfgMgr::GetInstance().Start(window); }

ui::CPoint CefForm::PopupAnchorBelow(ui::Control* box) {
  ui::UiRect rect = box ? box->GetPos() : ui::UiRect();
  POINT point{rect.left, rect.bottom + ui::DpiManager::GetInstance()->ScaleValue(kPopupGapBelowBox)};
  ClientToScreen(GetHWND(), &point);
  return ui::CPoint(point.x, point.y);
}

void CefForm::FocusSearchBoxAndActivate() {
  if (edit_search_) edit_search_->SetFocus();
  ActiveWindow();
}

bool CefForm::OnSearchBoxEvent(ui::EventArgs* args) {
  if (!edit_search_) return true;
  std::u16string text = edit_search_->GetText();
  std::u16string mark = edit_search_->GetDataID();
  if (text.empty() && mark.empty()) {
    ShowHotwordPopup();
    return true;
  }
  if (!mark.empty()) {
    // The program changed the text itself ("click", "clear"): nothing opens.
    edit_search_->SetDataID(std::u16string());
    return true;
  }
  // The focus coming back to a box that holds text (after a pop-up took it)
  // is no typing.
  if (args && args->Type == ui::kEventSetFocus) return true;
  if (search_typing_.OnUserTyped() == discovery::SearchTypingRule::Action::kShowNow) {
    ShowSearchList(text);
    return true;
  }
  KillTimer(kSearchTimerId);
  SetTimer(kSearchTimerId, discovery::SearchTypingRule::kDebounceMs);
  return false;
}

void CefForm::ShowSearchHint(bool show) {
  if (!edit_search_ || !edit_search_def_) return;
  bool hint = show && edit_search_->GetText().empty();
  edit_search_def_->SetVisible(hint);
  edit_search_->SetVisible(!hint);
  if (!show) edit_search_->SetFocus();
}

void CefForm::OnSetSearchText(WPARAM wparam, LPARAM lparam) {
  if (lparam != 0) {
    // The hot-word configuration's placeholder: a copy that is ours.
    std::unique_ptr<std::u16string> placeholder(reinterpret_cast<std::u16string*>(wparam));
    if (!placeholder) return;
    std::size_t semicolon = placeholder->find(u';');
    placeholder_word_ = placeholder->substr(0, semicolon);
    std::u16string info = semicolon == std::u16string::npos ? std::u16string() : placeholder->substr(semicolon + 1);
    if (lbl_search_) lbl_search_->SetText(placeholder_word_);
    if (lbl_search_info_) lbl_search_info_->SetText(info);
    ShowSearchHint(true);
    return;
  }
  auto* word = reinterpret_cast<const std::u16string*>(wparam);
  if (!word || !edit_search_) return;
  edit_search_->SetDataID(kMarkChosen);
  edit_search_->SetText(*word);
  ShowSearchHint(false);
}

void CefForm::SearchCatalogue() {
  std::u16string text = edit_search_ ? edit_search_->GetText() : std::u16string();
  if (text.empty()) text = placeholder_word_;
  std::u16string url = CatalogueHome() + u"search.jhtml?keyword=" + os::Utf8ToUtf16(UrlEncode(os::Utf16ToUtf8(text)));
  if (cef_control_) cef_control_->LoadURL(url);
}

void CefForm::OnShowSearchListMessage() {
  if (!edit_search_) return;
  edit_search_->SetFocus();
  std::u16string text = edit_search_->GetText();
  std::u16string mark = edit_search_->GetDataID();
  if (!text.empty() && mark.empty()) ShowSearchList(text);
  if (!mark.empty()) edit_search_->SetDataID(std::u16string());
}

void CefForm::ShowSearchList(const std::u16string& text) {
  OutputDebugStringW((text + u"\n").c_str());
  ui::CPoint anchor = PopupAnchorBelow(edit_search_);
  auto* list = LivePopup<discovery::SearchListForm>(discovery::kSearchListClass);
  HideIfVisible(LivePopup<discovery::HotwordForm>(discovery::kHotwordClass));
  if (!list) {
    list = new discovery::SearchListForm(GetHWND(), anchor, discovery::kMainWindowPopupFlags, text);
    if (!list->Create(GetHWND(), u"SearchList", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, true)) return;
    list->Popup();
    ActiveWindow();
    if (edit_search_) edit_search_->SetFocus();
  } else {
    list->Search(text);
    list->SetAnchor(anchor);
    list->Popup();
    list->ShowWindow(true, false);
    FocusSearchBoxAndActivate();
  }
  // After the drop-down opened, typing is debounced again.
  search_typing_.Clear();
}

void CefForm::ShowHotwordPopup() {
  ui::CPoint anchor = PopupAnchorBelow(edit_search_def_);
  anchor.y += ui::DpiManager::GetInstance()->ScaleValue(kHotwordShadowReach - kPopupGapBelowBox - 1);
  auto* hotword = LivePopup<discovery::HotwordForm>(discovery::kHotwordClass);
  HideIfVisible(LivePopup<discovery::SearchListForm>(discovery::kSearchListClass));
  if (!hotword) {
    hotword = new discovery::HotwordForm(GetHWND(), anchor, discovery::kMainWindowPopupFlags);
    if (!hotword->Create(GetHWND(), u"Hotword", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, true)) return;
    hotword->Popup();
  } else {
    hotword->SetAnchor(anchor);
    hotword->Popup();
    hotword->ShowWindow(true, false);
  }
  FocusSearchBoxAndActivate();
}

void CefForm::OnResetSearchBox() {
  if (ui::Control* uninstall_search = FindControl(u"edit_uninstall_search")) uninstall_search->SetFocus();
  ShowSearchHint(true);
}

void CefForm::PutIconIntoSearchRows(int softid) {
  auto* list = LivePopup<discovery::SearchListForm>(discovery::kSearchListClass);
  if (!list || !list->IsWindow()) return;
  auto* rows = dynamic_cast<ui::Box*>(list->FindControl(u"list_search"));
  if (!rows) return;
  std::u16string icon = discovery::SoftIconPath(softid);
  for (int i = 0; i < rows->GetCount(); ++i) {
    auto* row = dynamic_cast<discovery::SearchlistItem*>(rows->GetItemAt(i));
    if (row && row->Softid() == softid) row->SetIcon(icon);
  }
}

void CefForm::HideSearchPopups() {
  HideIfVisible(LivePopup<discovery::SearchListForm>(discovery::kSearchListClass));
  HideIfVisible(LivePopup<discovery::HotwordForm>(discovery::kHotwordClass));
}

void CefForm::HideSearchPopupsOnKillFocus(PopupActivation activation) {
  // A pop-up stays only while the user is in it: the focus went to it and
  // the pointer is over it. The hot-word pop-up is judged first.
  POINT cursor{};
  GetCursorPos(&cursor);
  HWND foreground = GetForegroundWindow();
  for (ui::Window* popup : {static_cast<ui::Window*>(LivePopup<discovery::HotwordForm>(discovery::kHotwordClass)),
                            static_cast<ui::Window*>(LivePopup<discovery::SearchListForm>(discovery::kSearchListClass))}) {
    if (!popup || !popup->IsWindow() || !popup->IsWindowVisible()) continue;
    bool focused = popup->GetHWND() == foreground ||
                   (activation == PopupActivation::kMayBeOnItsWay && foreground == nullptr);
    bool in_it = popup->GetWindowRect().IsPointIn(ui::CPoint(cursor.x, cursor.y)) && focused;
    if (in_it) continue;
    logkit::Info("main window: {} hidden, the focus went elsewhere", os::Utf16ToUtf8(popup->RegistryClassName()));
    HideIfVisible(popup);
  }
}

void CefForm::ShowFirstLoadingFrame() {
  if (!lbl_loading_) return;
  lbl_loading_->SetBkImage(
      u"file='./skin/images/img_loading.png' sourcescale='true' source='0,0,230,240' destscale='true' "
      u"dest='0,0,230,240'");
}

void CefForm::ShowLoadingOverlay() {
  AttachLoadFailureOnce();
  ShowFirstLoadingFrame();
  loading_frame_ = 1;
  KillTimer(kLoadingTimerId);
  SetTimer(kLoadingTimerId, kLoadingFrameMs);
  if (vbox_loading_) vbox_loading_->SetVisible(true);
  if (cef_control_) cef_control_->SetVisible(false);
}

void CefForm::HideLoadingOverlay() {
  KillTimer(kLoadingTimerId);
  if (vbox_loading_) vbox_loading_->SetVisible(false);
}

void CefForm::AttachLoadFailureOnce() {
  if (load_failure_attached_ || !cef_control_) return;
  load_failure_attached_ = true;
  // A navigation that fails before its page commits ends with no load end:
  // the sprite must not keep running over a hidden browser.
  cef_control_->SetLoadErrorCallback(ToWeakCallback([this](int code, const CefString&, const CefString& url) {
    logkit::Info("main window: {} did not load ({})", os::Utf16ToUtf8(url.ToString16()), code);
    HideLoadingOverlay();
    if (current_tab_ != kTabUninstall && current_tab_ != kTabClean && cef_control_) cef_control_->SetVisible(true);
  }));
}
