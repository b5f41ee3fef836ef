// The ten tabs of the left bar: selecting and switching, the highlight, the
// small history that re-highlights the right tab when the user goes back,
// the back button, the start page of the command line, and the browser's
// load callbacks.
#include "cef/main_window/cef_form.h"

#include "foundation/serverApi.h"
#include "foundation/string_utils.h"
#include "platform/log/log.h"
#include "platform/os/text.h"
#include "platform/ui/control/box.h"
#include "platform/ui/control/button.h"
#include "platform/ui/control/rich_edit.h"

namespace {

// Gives null while the control or its handler is missing. GetBrowser's result is passed on as it
// is, so callers test it before use.
CefRefPtr<CefBrowser> BrowserOf(ui::CefControlBase* control) {
  if (!control || !control->GetBrowserHandler()) return nullptr;
  return control->GetBrowserHandler()->GetBrowser();
}

}  // namespace

// On failure url is left as it was. The clean tab succeeds with an empty address, so a caller that
// wants to load something has to test for empty as well as for false.
bool CefForm::GetTabUrl(MainTabId tab, std::u16string& url) const {
  const MainTab* entry = MainTabById(tab);
  if (!entry) return false;
  if (tab == kTabClean) {
    url.clear();
    return true;
  }
  if (!entry->path) return false;
  url = catalogue_root_ + entry->path;
  // The address depends on start_page_, so the tab has to be loaded before start_page_ is emptied;
  // SelectTab keeps that order.
  if (tab == kTabUpdate && !start_page_.empty()) url += u"?autoupdate=1";
  return true;
}

bool CefForm::GetCurrentUrl(std::u16string& url) const {
  CefRefPtr<CefBrowser> browser = BrowserOf(cef_control_);
  if (!browser || !browser->GetMainFrame()) return false;
  url = browser->GetMainFrame()->GetURL().ToString16();
  return true;
}

// The comparison is exact, query included. The clean tab has an empty address and so never counts
// as shown, which sends each click on it through SwitchTab.
bool CefForm::IsTabUrlShown(MainTabId tab) const {
  std::u16string tab_url;
  if (!GetTabUrl(tab, tab_url) || tab_url.empty()) return false;
  std::u16string current;
  if (!GetCurrentUrl(current)) return false;
  return current == tab_url;
}

// Also records the tab as current, even for an id without an entry. For the uninstall tab that
// record is all it does.
void CefForm::HighlightTab(MainTabId tab) {
  current_tab_ = tab;
  const MainTab* entry = MainTabById(tab);
  if (!entry || tab == kTabUninstall) return;
  if (auto* option = dynamic_cast<ui::Selectable*>(FindControl(entry->option))) option->Selected(true, true);
}

// Only the newest entry is compared: pushing A, A, B, A keeps A, B, A. A repeated address keeps
// the tab it was first pushed with.
bool CefForm::PushHistory(MainTabId tab, const std::u16string& url) {
  nbase::NAutoLock hold(history_lock_);
  if (!history_.empty() && history_.back().second == url) return false;
  history_.emplace_back(tab, url);
  return true;
}

// Called at load start. If the address now shown is the newest remembered one, this counts as a
// step back: the entry is used up and its tab becomes current again. The lock is released before
// HighlightTab runs.
bool CefForm::PopHistoryIfShown() {
  std::u16string current;
  MainTabId back_tab = kTabNone;
  {
    nbase::NAutoLock hold(history_lock_);
    if (history_.empty() || !GetCurrentUrl(current)) return false;
    if (history_.back().second != current) return false;
    back_tab = history_.back().first;
    history_.pop_back();
  }
  if (back_tab != current_tab_) HighlightTab(back_tab);
  return true;
}

void CefForm::ClearHistory() {
  nbase::NAutoLock hold(history_lock_);
  history_.clear();
}

size_t CefForm::history_size() {
  nbase::NAutoLock hold(history_lock_);
  return history_.size();
}

// Returns 0 if the tab's page is already shown or the target is the uninstall tab, otherwise 1,
// even when no address was found to load.
int CefForm::SwitchTab(MainTabId tab, const std::u16string& url) {
  if (tab == current_tab_ && IsTabUrlShown(tab) && url.empty()) return 0;
  std::u16string current;
  if (tab == kTabUninstall) {
    // Pushed before HighlightTab changes current_tab_, so that the address is stored with the tab
    // being left.
    if (GetCurrentUrl(current) && !current.empty()) PushHistory(current_tab_, current);
    HighlightTab(kTabUninstall);
    current_tab_ = kTabUninstall;
    return 0;
  }
  std::u16string to_load;
  // Leaving the uninstall tab pushes nothing, since entering it already pushed the browser's page.
  if (current_tab_ != kTabUninstall) {
    to_load = url;
    if (GetCurrentUrl(current) && !current.empty()) PushHistory(current_tab_, current);
  }
  current_tab_ = tab;
  HighlightTab(tab);
  if (to_load.empty()) GetTabUrl(tab, to_load);
  if (!to_load.empty()) LoadInBrowser(to_load);
  return 1;
}

void CefForm::SelectTab(int index) {
  const MainTab* entry = MainTabAt(index);
  if (!entry) return;
  if (entry->id == kTabUninstall) {
    ShowMainPage(2);
  } else if (entry->id == kTabClean) {
    ShowMainPage(1);
  } else {
    ShowMainPage(0);
  }
  // The tab's own page is loaded by the switch: once, not twice. The switch
  // does nothing for the tab whose page is shown; the click reloads it.
  std::u16string shown_page;
  if (entry->id == current_tab_ && IsTabUrlShown(entry->id) && GetTabUrl(entry->id, shown_page))
    LoadInBrowser(shown_page);
  else
    SwitchTab(entry->id, std::u16string());
  current_tab_ = entry->id;
  // Emptied only after the load above, which may need it for the update tab's address.
  start_page_.clear();
  clean_from_desk_ = false;
}

// Page 0 belongs to the browser tabs, 1 to the clean pane and 2 to the uninstall pane; page 1
// shows neither header.
void CefForm::ShowMainPage(int page) {
  if (main_tab_) main_tab_->SelectItem(page);
  if (page == 1 && main_clean_) main_clean_->SetVisible(true);
  if (main_head_box_) main_head_box_->SetVisible(page == 0);
  if (main_uninstall_head_box_) main_uninstall_head_box_->SetVisible(page == 2);
}

void CefForm::LoadInBrowser(const std::u16string& url) {
  if (cef_control_) cef_control_->LoadURL(url);
}

// The browser's own history comes first. history_ is not popped here: the load that GoBack starts
// reaches PopHistoryIfShown, which matches the address and restores the tab.
void CefForm::OnBackClicked() {
  CServerApi::Get().ReportLog(6, 46, Utf8ToAnsi("点击返回"), false);
  if (edit_search_) {
    edit_search_->SetDataID(u"clear");
    edit_search_->SetText(std::u16string());
  }
  ShowSearchHint(true);
  CefRefPtr<CefBrowser> browser = BrowserOf(cef_control_);
  if (browser && browser->CanGoBack()) {
    browser->GoBack();
    return;
  }
  // With nothing to go back to, the remembered entries are dropped and the tab's own page is the
  // fallback, unless it is already shown or, as for the clean tab, has no address.
  ClearHistory();
  std::u16string url;
  if (!IsTabUrlShown(current_tab_) && GetTabUrl(current_tab_, url) && !url.empty()) LoadInBrowser(url);
}

void CefForm::ApplyStartPage() {
  if (start_page_ == u"uninstall") {
    if (auto* option = dynamic_cast<ui::Selectable*>(FindControl(u"opt_uninstall"))) option->Selected(true, true);
    ShowMainPage(2);
    SwitchTab(kTabUninstall, std::u16string());
    current_tab_ = kTabUninstall;
    start_page_.clear();
  } else if (start_page_ == u"update") {
    if (auto* option = dynamic_cast<ui::Selectable*>(FindControl(u"opt_update"))) option->Selected(true, true);
    SelectTab(6);
  } else if (start_page_ == u"lbrclean_desk") {
    if (auto* option = dynamic_cast<ui::Selectable*>(FindControl(u"opt_clean"))) option->Selected(true, true);
    ShowMainPage(1);
    SwitchTab(kTabClean, std::u16string());
    current_tab_ = kTabClean;
    // Set here because SelectTab, which the update branch uses, resets it to false.
    clean_from_desk_ = true;
  }
}

void CefForm::CallRefreshIndex() {
  CefRefPtr<CefBrowser> browser = BrowserOf(cef_control_);
  if (!browser || !browser->GetMainFrame()) return;
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  frame->ExecuteJavaScript(u"RefreshIndex()", frame->GetURL(), 0);
}

// PopHistoryIfShown may change current_tab_, so it has to run before the back button's state is
// worked out from that tab.
void CefForm::OnLoadStart() {
  ShowLoadingOverlay();
  std::u16string current;
  GetCurrentUrl(current);
  logkit::Info("main window: load start {}", os::Utf16ToUtf8(current));
  if (main_clean_) main_clean_->SetVisible(current == u"about:blank");
  if (current_tab_ == kTabUninstall) return;
  PopHistoryIfShown();
  ui::Control* back = FindControl(u"btn_back");
  if (!back) return;
  if (current_tab_ == kTabRecommend && IsTabUrlShown(kTabRecommend)) {
    ClearHistory();
    back->SetEnabled(false);
    return;
  }
  CefRefPtr<CefBrowser> browser = BrowserOf(cef_control_);
  // One of the three is enough. A sub-page with both histories empty still enables the button,
  // because OnBackClicked can then load the tab's own page.
  back->SetEnabled(browser && (browser->CanGoBack() || history_size() > 0 || !IsTabUrlShown(current_tab_)));
}

void CefForm::OnLoadEnd(int) {
  HideLoadingOverlay();
  std::u16string current;
  GetCurrentUrl(current);
  logkit::Info("main window: load end {}", os::Utf16ToUtf8(current));
  // The script waits for the end of the load, when the home page's functions can exist.
  if (current == CatalogueHome()) CallRefreshIndex();
  if (current_tab_ == kTabUninstall) {
    if (ui::Control* pane = FindControl(u"main_uninstall")) pane->SetVisible(true);
  } else if (current_tab_ == kTabClean && current == u"about:blank") {
    if (main_clean_) main_clean_->SetVisible(true);
  } else if (cef_control_) {
    cef_control_->SetVisible(true);
  }
  // A start page is applied once: emptied after the load end that applied
  // it (or the first one), so later loads are neither hidden by the clean
  // pane nor turned into an automatic update.
  ApplyStartPage();
  start_page_.clear();
  RegisterShowMessageBox();
}
