// The engine client of one browser: which handlers exist, the browsers made
// with it and the current one, the page policies (no pop-up windows, no
// script dialogs, no context menu, console swallowed, storage requests of at
// most 20 MiB), the bridge's messages, and the page events moved to the UI
// thread for the delegate (the browser control).
#pragma once

#include <mutex>
#include <vector>

#include "platform/cef/cef_browser.h"
#include "platform/ui/base/callback.h"
#include "platform/ui/base/callback_list.h"

class BrowserHandler : public nbase::SupportWeakCallback,
                       public CefClient,
                       public CefLifeSpanHandler,
                       public CefRenderHandler,
                       public CefContextMenuHandler,
                       public CefDisplayHandler,
                       public CefDragHandler,
                       public CefJSDialogHandler,
                       public CefKeyboardHandler,
                       public CefLoadHandler,
                       public CefRequestHandler,
                       public CefDownloadHandler,
                       public CefDialogHandler {
 public:
  // What the handler reports. "UI" operations run on the program's UI
  // thread (posted, or inside the handler's own UI steps); the others run
  // inside the engine's event.
  class HandlerDelegate : public virtual nbase::SupportWeakCallback {
   public:
    virtual void UpdateWindowPos() = 0;  // UI
    virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) = 0;
    virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefContextMenuParams> params, int command_id,
                                      cef_event_flags_t event_flags) = 0;
    virtual void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 const CefString& url) = 0;                          // UI
    virtual void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) = 0;  // UI
    virtual void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool is_loading, bool can_go_back,
                                      bool can_go_forward) = 0;                                // UI
    virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) = 0;   // UI
    virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status) = 0;  // UI
    virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int error_code,
                             const CefString& error_text, const CefString& failed_url) = 0;  // UI
    virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                               const CefString& target_url, const CefString& target_frame_name,
                               cef_window_open_disposition_t disposition, bool user_gesture,
                               const CefPopupFeatures& features, CefWindowInfo& window_info,
                               CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                               bool* no_javascript_access) = 0;
    virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) = 0;  // UI
    virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) = 0;   // UI
    // `frame` is the main frame where the engine knows the navigation is the
    // main frame's, else null.
    virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefRequest> request, bool user_gesture, bool is_redirect) = 0;
    // A frame's navigation has its answer, not shown yet; true drops it.
    // `frame` is the main frame for the main frame's navigation, else null.
    virtual bool OnFrameResponse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefRequest> request) = 0;
    virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                           cef_termination_status_t status) = 0;  // UI
    virtual void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                                  const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) = 0;
    virtual void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                                   CefRefPtr<CefDownloadItemCallback> callback) = 0;
    virtual bool OnFileDialog(CefRefPtr<CefBrowser> browser, cef_file_dialog_mode_t mode, const CefString& title,
                              const CefString& default_file_path, const std::vector<CefString>& accept_filters,
                              int selected_accept_filter, CefRefPtr<CefFileDialogCallback> callback) = 0;
    // The bridge's calls; `caller_origin` is the security origin of the
    // document that called and `caller_top_origin` that of its page's
    // top-level document, which the bridge both checks against the
    // catalogue's origins.
    virtual bool OnExecuteCppFunction(const CefString& function_name, const CefString& params, int js_callback_id,
                                      CefRefPtr<CefBrowser> browser, const CefString& caller_origin,
                                      const CefString& caller_top_origin) = 0;
    virtual bool OnExecuteCppCallRequest(const CefString& function_name, const CefString& params,
                                         int js_callback_id, CefRefPtr<CefBrowser> browser,
                                         const CefString& caller_origin, const CefString& caller_top_origin) = 0;
    virtual bool OnExecuteCppCallback(int cpp_callback_id, const CefString& json_string) = 0;

   protected:
    ~HandlerDelegate() override = default;
  };

  BrowserHandler() = default;

  // ---- for the control, on the UI thread ----
  CefRefPtr<CefBrowser> GetBrowser() const { return browser_; }
  void SetHandlerDelegate(HandlerDelegate* delegate);
  HandlerDelegate* GetHandlerDelegate() const;
  // Runs once the browser exists (deferred loads, developer tools).
  nbase::UnregisterCallback AddAfterCreateTask(const nbase::StdClosure& task);
  bool IsFocusedNodeEditable() const { return focused_node_editable_; }
  std::size_t BrowserListSize() const { return browsers_.size(); }

  // ---- CefClient ----
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefDialogHandler> GetDialogHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
  CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override;

  // ---- life span ----
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                     const CefString& target_frame_name, cef_window_open_disposition_t disposition,
                     bool user_gesture, const CefPopupFeatures& features, CefWindowInfo& window_info,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     bool* no_javascript_access) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser>) override { return false; }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // ---- context menu ----
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;
  bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefContextMenuParams> params, int command_id,
                            cef_event_flags_t event_flags) override;

  // ---- display ----
  void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) override;
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  bool OnConsoleMessage(CefRefPtr<CefBrowser>, const CefString&, const CefString&, int) override { return true; }

  // ---- script dialogs ----
  bool OnJSDialog(CefRefPtr<CefBrowser> browser, const CefString& origin_url, cef_jsdialog_type_t type,
                  const CefString& message_text, const CefString& default_prompt_text,
                  CefRefPtr<CefJSDialogCallback> callback, bool& suppress_message) override;
  bool OnBeforeUnloadDialog(CefRefPtr<CefBrowser>, const CefString&, bool, CefRefPtr<CefJSDialogCallback>) override {
    return false;
  }

  // ---- load ----
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool is_loading, bool can_go_back,
                            bool can_go_forward) override;
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, cef_transition_type_t) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int error_code,
                   const CefString& error_text, const CefString& failed_url) override;

  // ---- requests ----
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                      bool user_gesture, bool is_redirect) override;
  bool OnFrameResponse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       CefRefPtr<CefRequest> request) override;
  bool GetAuthCredentials(CefRefPtr<CefBrowser>, const CefString&, bool, const CefString&, int, const CefString&,
                          const CefString&, CefRefPtr<CefAuthCallback>) override {
    return false;
  }
  bool OnQuotaRequest(CefRefPtr<CefBrowser> browser, const CefString& origin_url, long long new_size,
                      CefRefPtr<CefRequestCallback> callback) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) override;

  // ---- downloads and file dialogs ----
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                        const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) override;
  void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                         CefRefPtr<CefDownloadItemCallback> callback) override;
  bool OnFileDialog(CefRefPtr<CefBrowser> browser, cef_file_dialog_mode_t mode, const CefString& title,
                    const CefString& default_file_path, const std::vector<CefString>& accept_filters,
                    int selected_accept_filter, CefRefPtr<CefFileDialogCallback> callback) override;

  // Storage requests above this are refused.
  static constexpr long long kMaxQuotaBytes = 20 * 1024 * 1024;

 private:
  // Posts `call` for the delegate, bound weakly to it; nothing without one.
  template <class F>
  void PostToDelegate(F call);
  void AfterCreatedStep(CefRefPtr<CefBrowser> browser);
  void BeforeCloseStep(CefRefPtr<CefBrowser> browser);

  CefRefPtr<CefBrowser> browser_;
  std::vector<CefRefPtr<CefBrowser>> browsers_;
  // The control's destructor clears the delegate while engine events may be
  // reading it; the lock keeps the two apart (recursive: a delegate may be
  // cleared from inside one of its own calls).
  mutable std::recursive_mutex delegate_lock_;
  HandlerDelegate* delegate_ = nullptr;
  bool focused_node_editable_ = false;
  nbase::UnregistedCallbackList<nbase::StdClosure> after_created_tasks_;

  IMPLEMENT_REFCOUNTING(BrowserHandler);
};
