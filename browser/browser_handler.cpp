/*
 * Carries the engine's events for one browser client to a delegate by two routes. Events that need
 * an answer, or hand over an object to be used during the event, call the delegate at once under
 * delegate_lock_; plain notifications are posted to the UI thread, bound weakly to the delegate.
 * Creation and closing are posted as steps of the handler itself, and only those steps change the
 * browser list and the current browser. Without a delegate, each event falls back to a fixed
 * answer or does nothing.
 */
#include "browser/browser_handler.h"

#include <algorithm>

#include "browser/cef_manager.h"
#include "browser/ui_tasks.h"
#include "platform/log/log.h"

namespace {

// The image menu the engine would offer before the delegate empties it.
constexpr int kCommandCopyImage = 26500;
// This and the copy command are matched again in OnContextMenuCommand, so the menu and that method
// must use the same ids.
constexpr int kCommandSaveImageAs = 26501;
// Has no branch in OnContextMenuCommand: the choice goes on to the delegate, or back to the engine
// when there is none.
constexpr int kCommandPrint = 131;

}  // namespace

// Waits while an engine event on another thread is inside a delegate call, because those calls
// hold the same lock. Once this returns with null, no such call is still running there.
void BrowserHandler::SetHandlerDelegate(HandlerDelegate* delegate) {
  std::lock_guard<std::recursive_mutex> hold(delegate_lock_);
  delegate_ = delegate;
}

// The lock covers only the reading of the pointer and is free again when the caller uses it. The
// callers here are the UI steps, on the thread where the delegate is also set.
BrowserHandler::HandlerDelegate* BrowserHandler::GetHandlerDelegate() const {
  std::lock_guard<std::recursive_mutex> hold(delegate_lock_);
  return delegate_;
}

// A task added when a browser already exists is not run at once; it waits for the next creation.
// The returned callback lets the caller withdraw it.
nbase::UnregisterCallback BrowserHandler::AddAfterCreateTask(const nbase::StdClosure& task) {
  return after_created_tasks_.AddCallback(task);
}

template <class F>
void BrowserHandler::PostToDelegate(F call) {
  // Held until the task is bound, so the delegate cannot be cleared between the null check and
  // ToWeakCallback.
  std::lock_guard<std::recursive_mutex> hold(delegate_lock_);
  if (!delegate_) return;
  HandlerDelegate* delegate = delegate_;
  // The weak binding drops the call if the delegate is destroyed before the task runs. The
  // callers' lambdas capture by value because the event's own arguments may be gone by then.
  browser::PostUiTask(delegate->ToWeakCallback([delegate, call]() { call(delegate); }));
}

// ---- process messages ----

bool BrowserHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, CefProcessId,
                                              CefRefPtr<CefProcessMessage> message) {
  const std::string name = message->GetName().ToString();
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  // Handled before the lock and without the delegate: the flag belongs to the handler and is kept
  // even when no delegate is set.
  if (name == "FocusedNodeChanged") {
    focused_node_editable_ = args->GetBool(0);
    return true;
  }
  std::lock_guard<std::recursive_mutex> hold(delegate_lock_);
  // Arguments are the function name, its parameters and the script callback id. The two origins
  // are read from the message itself, not from that list.
  if (name == "CallCppFunction") {
    if (delegate_)
      delegate_->OnExecuteCppFunction(args->GetString(0), args->GetString(1), args->GetInt(2), browser,
                                      message->GetSenderOrigin(), message->GetSenderTopOrigin());
    return true;
  }
  if (name == "CallRequest") {
    if (delegate_)
      delegate_->OnExecuteCppCallRequest(args->GetString(0), args->GetString(1), args->GetInt(2), browser,
                                         message->GetSenderOrigin(), message->GetSenderTopOrigin());
    return true;
  }
  if (name == "ExecuteCppCallback") {
    // Here the order is reversed: the text is argument 0 and the callback id argument 1.
    if (delegate_) delegate_->OnExecuteCppCallback(args->GetInt(1), args->GetString(0));
    return false;
  }
  return false;
}

// ---- life span ----

bool BrowserHandler::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   const CefString& target_url, const CefString& target_frame_name,
                                   cef_window_open_disposition_t disposition, bool user_gesture,
                                   const CefPopupFeatures& features, CefWindowInfo& window_info,
                                   CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                                   bool* no_javascript_access) {
  // No pop-up window ever opens; at most the target loads in this browser.
  if (!browser_ || target_url.empty()) return true;
  // Stays true without a delegate, so the target then replaces the page in the current browser. A
  // delegate that returns false stops that load, and the pop-up is still refused.
  bool load_here = true;
  {
    // The inner block releases the lock before LoadURL, so the navigation does not start with it
    // held.
    std::lock_guard<std::recursive_mutex> hold(delegate_lock_);
    if (delegate_)
      load_here = delegate_->OnBeforePopup(browser, frame, target_url, target_frame_name, disposition, user_gesture,
                                           features, window_info, client, settings, no_javascript_access);
  }
  if (load_here) browser_->GetMainFrame()->LoadURL(target_url);
  return true;
}

void BrowserHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  browser::PostUiTask(ToWeakCallback([this, browser]() { AfterCreatedStep(browser); }));
}

// The newest browser becomes the current one and the former one is hidden but stays listed. With A
// open, creating B gives the list A, B, with A hidden and B current.
void BrowserHandler::AfterCreatedStep(CefRefPtr<CefBrowser> browser) {
  browsers_.push_back(browser);
  if (browser_) browser_->GetHost()->WasHidden(true);
  browser_ = browser;
  CefManager::GetInstance()->AddBrowserCount();
  if (HandlerDelegate* delegate = GetHandlerDelegate()) {
    delegate->OnAfterCreated(browser);
    // The delegate may have gone inside its own callback.
    if (HandlerDelegate* still = GetHandlerDelegate()) still->UpdateWindowPos();
  }
  // Runs after browser_ is set and the delegate told, so a task can already use GetBrowser.
  // Clearing the list makes each task run for one creation only.
  after_created_tasks_.ForEach([](const nbase::StdClosure& task) { task(); });
  after_created_tasks_.Clear();
}

void BrowserHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  browser::PostUiTask(ToWeakCallback([this, browser]() { BeforeCloseStep(browser); }));
}

// Undoes AfterCreatedStep. With A and B listed and B current, closing B makes A current, shows it
// and reloads it; closing A instead only shortens the list. Closing the last one leaves browser_
// null.
void BrowserHandler::BeforeCloseStep(CefRefPtr<CefBrowser> browser) {
  CefManager::GetInstance()->SubBrowserCount();
  // Compared with IsSame because two references to one browser need not be the same pointer.
  auto it = std::find_if(browsers_.begin(), browsers_.end(),
                         [&](const CefRefPtr<CefBrowser>& b) { return b->IsSame(browser); });
  if (it != browsers_.end()) {
    browsers_.erase(it);
    if (browser_ && browser_->IsSame(browser)) {
      browser_ = browsers_.empty() ? nullptr : browsers_.back();
      if (browser_) {
        browser_->GetHost()->WasHidden(false);
        browser_->Reload();
      }
    }
  }
  // Told last, so GetBrowser already gives the successor, or null, inside the delegate's callback.
  if (HandlerDelegate* delegate = GetHandlerDelegate()) delegate->OnBeforeClose(browser);
}

// ---- context menu ----

void BrowserHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) {
  if ((params->GetTypeFlags() & CM_TYPEFLAG_MEDIA) && (params->GetMediaType() & 1)) {
    // The fixed positions below count on an empty model: the items take 0 and 1, the separator 2,
    // and the last item is appended at 3.
    if (model->GetCount() > 0) model->Clear();
    model->InsertItemAt(0, kCommandCopyImage, CefString(u"复制图片"));
    model->InsertItemAt(1, kCommandSaveImageAs, CefString(u"图片另存为..."));
    model->InsertSeparatorAt(2);
    model->AddItem(kCommandPrint, CefString(u"打印"));
  }
  std::lock_guard<std::recursive_mutex> hold(delegate_lock_);
  // The delegate has the last word on the menu; the page and frame rule below applies only without
  // one.
  if (delegate_) {
    delegate_->OnBeforeContextMenu(browser, frame, params, model);
    return;
  }
  if ((params->GetTypeFlags() & (CM_TYPEFLAG_PAGE | CM_TYPEFLAG_FRAME)) && model->GetCount() > 0) model->Clear();
}

bool BrowserHandler::OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefContextMenuParams> params, int command_id,
                                          cef_event_flags_t event_flags) {
  // Both commands are carried out before the delegate is asked. It still sees the same id, and its
  // answer alone decides the return value.
  if (command_id == kCommandCopyImage) frame->Copy();
  if (command_id == kCommandSaveImageAs) frame->GetBrowser()->GetHost()->StartDownload(frame->GetURL());
  std::lock_guard<std::recursive_mutex> hold(delegate_lock_);
  return delegate_ ? delegate_->OnContextMenuCommand(browser, frame, params, command_id, event_flags) : false;
}

// ---- display ----

void BrowserHandler::OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) {
  PostToDelegate([browser, frame, url](HandlerDelegate* d) { d->OnAddressChange(browser, frame, url); });
}

void BrowserHandler::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
  PostToDelegate([browser, title](HandlerDelegate* d) { d->OnTitleChange(browser, title); });
}

// ---- script dialogs ----

bool BrowserHandler::OnJSDialog(CefRefPtr<CefBrowser>, const CefString&, cef_jsdialog_type_t, const CefString&,
                                const CefString&, CefRefPtr<CefJSDialogCallback>, bool& suppress_message) {
  // Suppressing while returning false tells the engine to drop the dialog without showing its own,
  // so the callback must not be run.
  suppress_message = true;
  return false;
}

// ---- load ----

void BrowserHandler::OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool is_loading, bool can_go_back,
                                          bool can_go_forward) {
  PostToDelegate([=](HandlerDelegate* d) { d->OnLoadingStateChange(browser, is_loading, can_go_back, can_go_forward); });
}

void BrowserHandler::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, cef_transition_type_t) {
  PostToDelegate([browser, frame](HandlerDelegate* d) { d->OnLoadStart(browser, frame); });
}

void BrowserHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status) {
  PostToDelegate([browser, frame, http_status](HandlerDelegate* d) { d->OnLoadEnd(browser, frame, http_status); });
}

void BrowserHandler::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int error_code,
                                 const CefString& error_text, const CefString& failed_url) {
  PostToDelegate([=](HandlerDelegate* d) { d->OnLoadError(browser, frame, error_code, error_text, failed_url); });
}

// ---- requests ----

bool BrowserHandler::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefRequest> request, bool user_gesture, bool is_redirect) {
  // Called inside the event because the engine needs the answer now; true cancels the navigation,
  // and without a delegate it goes ahead.
  std::lock_guard<std::recursive_mutex> hold(delegate_lock_);
  return delegate_ ? delegate_->OnBeforeBrowse(browser, frame, request, user_gesture, is_redirect) : false;
}

bool BrowserHandler::OnFrameResponse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefRequest> request) {
  std::lock_guard<std::recursive_mutex> hold(delegate_lock_);
  return delegate_ ? delegate_->OnFrameResponse(browser, frame, request) : false;
}

bool BrowserHandler::OnQuotaRequest(CefRefPtr<CefBrowser>, const CefString& origin_url, long long new_size,
                                    CefRefPtr<CefRequestCallback> callback) {
  // The limit itself is granted: 20,971,520 bytes pass and 20,971,521 are refused.
  bool grant = new_size <= kMaxQuotaBytes;
  if (!grant) logkit::Info("browser: storage of {} bytes refused to {}", new_size, origin_url.ToString());
  // The decision travels through the callback; the true returned below only says that the request
  // was handled, for a refusal as well.
  callback->Continue(grant);
  return true;
}

void BrowserHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) {
  PostToDelegate([browser, status](HandlerDelegate* d) { d->OnRenderProcessTerminated(browser, status); });
}

// ---- downloads and file dialogs ----

void BrowserHandler::OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                                      const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) {
  std::lock_guard<std::recursive_mutex> hold(delegate_lock_);
  // Without a delegate the callback is never continued, so no target path is given for the
  // download.
  if (delegate_) delegate_->OnBeforeDownload(browser, item, suggested_name, callback);
}

void BrowserHandler::OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                                       CefRefPtr<CefDownloadItemCallback> callback) {
  std::lock_guard<std::recursive_mutex> hold(delegate_lock_);
  if (delegate_) delegate_->OnDownloadUpdated(browser, item, callback);
}

bool BrowserHandler::OnFileDialog(CefRefPtr<CefBrowser> browser, cef_file_dialog_mode_t mode, const CefString& title,
                                  const CefString& default_file_path, const std::vector<CefString>& accept_filters,
                                  int selected_accept_filter, CefRefPtr<CefFileDialogCallback> callback) {
  std::lock_guard<std::recursive_mutex> hold(delegate_lock_);
  // False leaves the engine to show its own file dialog.
  return delegate_ ? delegate_->OnFileDialog(browser, mode, title, default_file_path, accept_filters,
                                             selected_accept_filter, callback)
                   : false;
}
