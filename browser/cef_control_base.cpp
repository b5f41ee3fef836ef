// What a browser control does that does not depend on how its browser is
// shown: loads, natives, developer-tools state, and the handler's events
// turned into the host window's callbacks.
#include "browser/cef_control.h"

#include "browser/page_script.h"
#include "browser/ui_tasks.h"
#include "platform/os/text.h"

CefString StripUrlFragment(const CefString& url) {
  std::string text = url.ToString();
  std::size_t hash = text.find('#');
  return CefString(hash == std::string::npos ? text : text.substr(0, hash));
}

namespace ui {

void CefControlBase::LoadURL(const CefString& url) {
  if (!browser_handler_) return;
  if (CefRefPtr<CefBrowser> browser = browser_handler_->GetBrowser()) {
    browser->GetMainFrame()->LoadURL(url);
    return;
  }
  CefString copy = url;
  browser_handler_->AddAfterCreateTask(ToWeakCallback([this, copy]() { LoadURL(copy); }));
}

CefString CefControlBase::GetURL() {
  if (!browser_handler_ || !browser_handler_->GetBrowser()) return CefString();
  return browser_handler_->GetBrowser()->GetMainFrame()->GetURL();
}

HWND CefControlBase::GetWindowHandle() const {
  if (!browser_handler_ || !browser_handler_->GetBrowser()) return nullptr;
  return browser_handler_->GetBrowser()->GetHost()->GetWindowHandle();
}

bool CefControlBase::RegisterCppFunction(const std::u16string& function_name, CppFunction function,
                                         bool global_function) {
  if (!browser_handler_ || !browser_handler_->GetBrowser() || !js_bridge_) return false;
  CefString name(os::Utf16ToUtf8(function_name));
  return js_bridge_->RegisterCppFunction(name, std::move(function),
                                         global_function ? nullptr : browser_handler_->GetBrowser(), false);
}

void CefControlBase::CloseDevTools() {
  if (!devtool_attached_ || !browser_handler_ || !browser_handler_->GetBrowser()) return;
  browser_handler_->GetBrowser()->GetHost()->CloseDevTools();
  devtool_attached_ = false;
  if (cb_devtool_visible_change_) cb_devtool_visible_change_(false);
}

// ---- delegate ----

void CefControlBase::UpdateWindowPos() { SetPos(GetPos()); }

void CefControlBase::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                                         CefRefPtr<CefMenuModel> model) {
  model->Clear();
}

bool CefControlBase::OnContextMenuCommand(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                          CefRefPtr<CefContextMenuParams> params, int command_id,
                                          cef_event_flags_t event_flags) {
  return cb_menu_command_ ? cb_menu_command_(params, command_id, event_flags) : false;
}

void CefControlBase::OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, const CefString& url) {
  nbase::WeakFlag alive = GetWeakFlag();
  if (cb_url_change_) cb_url_change_(url.ToString16());
  if (alive.expired() || !frame->IsMain()) return;
  CefString old_url = url_;
  url_ = frame->GetURL();
  if (!cb_main_url_change_) return;
  std::u16string before = StripUrlFragment(old_url).ToString16(), after = StripUrlFragment(url_).ToString16();
  if (before != after) cb_main_url_change_(old_url, url_);
}

void CefControlBase::OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) {
  if (cb_title_change_) cb_title_change_(title.ToString16());
}

void CefControlBase::OnLoadingStateChange(CefRefPtr<CefBrowser>, bool is_loading, bool can_go_back,
                                          bool can_go_forward) {
  if (cb_loading_state_change_) cb_loading_state_change_(is_loading, can_go_back, can_go_forward);
}

void CefControlBase::OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>) {
  if (cb_load_start_) cb_load_start_();
}

void CefControlBase::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int http_status) {
  // The frame's script runs even when the host's callback closes the window.
  if (cb_load_end_) cb_load_end_(http_status);
  frame->ExecuteJavaScript(CefString(kPageScript), frame->GetURL(), 0);
}

void CefControlBase::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int error_code,
                                 const CefString& error_text, const CefString& failed_url) {
  if (cb_load_error_) cb_load_error_(error_code, error_text, failed_url);
}

bool CefControlBase::OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& target_url,
                                   const CefString&, cef_window_open_disposition_t, bool, const CefPopupFeatures&,
                                   CefWindowInfo&, CefRefPtr<CefClient>&, CefBrowserSettings&, bool*) {
  if (cb_before_popup_ && !target_url.empty()) return cb_before_popup_(target_url.ToString16());
  return false;
}

void CefControlBase::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  if (cb_after_created_) cb_after_created_(browser);
}

void CefControlBase::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  if (cb_before_close_) cb_before_close_(browser);
}

bool CefControlBase::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefRequest> request, bool user_gesture, bool is_redirect) {
  auto facts = browser::NavigationRequestOf(frame, request, user_gesture, is_redirect);
  if (Refused(navigation_.BeforeRequest(facts), facts.url)) return true;
  return cb_before_browse_ ? cb_before_browse_(browser, frame, request, is_redirect) : false;
}

bool CefControlBase::OnFrameResponse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request) {
  std::string url = request->GetURL().ToString();
  return Refused(navigation_.BeforeResponse(url, frame && frame->IsMain()), url);
}

bool CefControlBase::Refused(browser::CatalogueNavigation::Verdict verdict, const std::string& url) {
  using Verdict = browser::CatalogueNavigation::Verdict;
  if (verdict == Verdict::kGo) return false;
  if (verdict == Verdict::kHandOut) {
    browser::PostUiTask(ToWeakCallback([this, url] {
      if (cb_hand_out_) cb_hand_out_(url);
    }));
  }
  return true;
}

void CefControlBase::OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                                      const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) {
  if (cb_before_download_) cb_before_download_(browser, item, suggested_name, callback);
}

void CefControlBase::OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                                       CefRefPtr<CefDownloadItemCallback> callback) {
  if (cb_download_updated_) cb_download_updated_(browser, item, callback);
}

bool CefControlBase::OnFileDialog(CefRefPtr<CefBrowser>, cef_file_dialog_mode_t mode, const CefString& title,
                                  const CefString& default_file_path, const std::vector<CefString>& accept_filters,
                                  int selected_accept_filter, CefRefPtr<CefFileDialogCallback> callback) {
  return cb_file_dialog_
             ? cb_file_dialog_(mode, title, default_file_path, accept_filters, selected_accept_filter, callback)
             : false;
}

bool CefControlBase::OnExecuteCppFunction(const CefString& function_name, const CefString& params, int js_callback_id,
                                          CefRefPtr<CefBrowser> browser, const CefString& caller_origin,
                                          const CefString& caller_top_origin) {
  return js_bridge_ ? js_bridge_->ExecuteCppFunction(function_name, params, js_callback_id, browser, caller_origin,
                                                     caller_top_origin)
                    : false;
}

bool CefControlBase::OnExecuteCppCallRequest(const CefString& function_name, const CefString& params,
                                             int js_callback_id, CefRefPtr<CefBrowser> browser,
                                             const CefString& caller_origin, const CefString& caller_top_origin) {
  return js_bridge_ ? js_bridge_->ExecuteCppCallRequest(function_name, params, js_callback_id, browser, caller_origin,
                                                        caller_top_origin)
                    : false;
}

bool CefControlBase::OnExecuteCppCallback(int cpp_callback_id, const CefString& json_string) {
  return js_bridge_ ? js_bridge_->ExecuteCppCallback(cpp_callback_id, json_string) : false;
}

}  // namespace ui
