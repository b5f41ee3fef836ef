// Browser controls: a kit control that shows one engine browser as a native
// child of its kit window, owns the browser's handler and the browser side of
// the script bridge, and offers its window loads, natives, developer tools
// and event callbacks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser_handler.h"
#include "browser/catalogue_navigation.h"
#include "browser/cef_js_bridge.h"
#include "platform/ui/control/control.h"

namespace ui {

class CefControlBase : public Control, public BrowserHandler::HandlerDelegate {
 public:
  using MenuCommandCallback =
      std::function<bool(CefRefPtr<CefContextMenuParams> params, int command_id, cef_event_flags_t event_flags)>;
  using TitleChangeCallback = std::function<void(const std::u16string& title)>;
  using UrlChangeCallback = std::function<void(const std::u16string& url)>;
  using MainUrlChangeCallback = std::function<void(const CefString& old_url, const CefString& new_url)>;
  using BeforePopupCallback = std::function<bool(const std::u16string& url)>;
  using LoadingStateChangeCallback = std::function<void(bool is_loading, bool can_go_back, bool can_go_forward)>;
  using LoadStartCallback = std::function<void()>;
  using LoadEndCallback = std::function<void(int http_status)>;
  using LoadErrorCallback =
      std::function<void(int error_code, const CefString& error_text, const CefString& failed_url)>;
  using AfterCreatedCallback = std::function<void(CefRefPtr<CefBrowser> browser)>;
  using BeforeCloseCallback = std::function<void(CefRefPtr<CefBrowser> browser)>;
  using BeforeBrowseCallback = std::function<bool(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                  CefRefPtr<CefRequest> request, bool is_redirect)>;
  using BeforeDownloadCallback =
      std::function<void(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                         const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback)>;
  using DownloadUpdatedCallback = std::function<void(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                                                     CefRefPtr<CefDownloadItemCallback> callback)>;
  using FileDialogCallback =
      std::function<bool(cef_file_dialog_mode_t mode, const CefString& title, const CefString& default_file_path,
                         const std::vector<CefString>& accept_filters, int selected_accept_filter,
                         CefRefPtr<CefFileDialogCallback> callback)>;
  using DevToolsStateCallback = std::function<void(bool shown)>;
  // An address the user asked the catalogue browser for that is not the
  // catalogue's: the window opens it elsewhere (UI thread).
  using HandOutCallback = std::function<void(const std::string& url)>;

  CefControlBase() = default;
  ~CefControlBase() override = default;

  std::u16string GetType() const override { return u"CefControl"; }

  // Loads now, or as soon as the browser exists.
  void LoadURL(const CefString& url);
  // The main frame's current URL; empty without a browser.
  CefString GetURL();
  HWND GetWindowHandle() const;
  bool RegisterCppFunction(const std::u16string& function_name, CppFunction function, bool global_function = false);
  CefRefPtr<BrowserHandler> GetBrowserHandler() const { return browser_handler_; }
  std::shared_ptr<CefJSBridge> GetBridge() const { return js_bridge_; }
  // The URL of the main frame as the last address change left it.
  CefString GetMainURL() const { return url_; }

  virtual void RestoreBrowser() { EnsureBrowser(); }
  virtual bool ShowDevTools() = 0;
  virtual void CloseDevTools();
  virtual bool IsDevToolsShown() const { return devtool_attached_; }
  // Creates the engine browser when the handler has none.
  virtual void EnsureBrowser() = 0;

  void SetMenuCommandCallback(const MenuCommandCallback& cb) { cb_menu_command_ = cb; }
  void SetTitleChangeCallback(const TitleChangeCallback& cb) { cb_title_change_ = cb; }
  void SetUrlChangeCallback(const UrlChangeCallback& cb) { cb_url_change_ = cb; }
  void SetMainUrlChangeCallback(const MainUrlChangeCallback& cb) { cb_main_url_change_ = cb; }
  void SetBeforePopupCallback(const BeforePopupCallback& cb) { cb_before_popup_ = cb; }
  void SetLoadingStateCallback(const LoadingStateChangeCallback& cb) { cb_loading_state_change_ = cb; }
  void SetLoadStartCallback(const LoadStartCallback& cb) { cb_load_start_ = cb; }
  void SetLoadEndCallback(const LoadEndCallback& cb) { cb_load_end_ = cb; }
  void SetLoadErrorCallback(const LoadErrorCallback& cb) { cb_load_error_ = cb; }
  void SetAfterCreatedCallback(const AfterCreatedCallback& cb) { cb_after_created_ = cb; }
  void SetBeforeCloseCallback(const BeforeCloseCallback& cb) { cb_before_close_ = cb; }
  void SetBeforeBrowseCallback(const BeforeBrowseCallback& cb) { cb_before_browse_ = cb; }
  void SetBeforeDownloadCallback(const BeforeDownloadCallback& cb) { cb_before_download_ = cb; }
  void SetDownloadUpdatedCallback(const DownloadUpdatedCallback& cb) { cb_download_updated_ = cb; }
  void SetFileDialogCallback(const FileDialogCallback& cb) { cb_file_dialog_ = cb; }
  void SetDevToolsStateCallback(const DevToolsStateCallback& cb) { cb_devtool_visible_change_ = cb; }
  void SetHandOutCallback(const HandOutCallback& cb) { cb_hand_out_ = cb; }

  // ---- BrowserHandler::HandlerDelegate ----
  void UpdateWindowPos() override;
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;
  bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefContextMenuParams> params, int command_id,
                            cef_event_flags_t event_flags) override;
  void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) override;
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool is_loading, bool can_go_back,
                            bool can_go_forward) override;
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int error_code,
                   const CefString& error_text, const CefString& failed_url) override;
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                     const CefString& target_frame_name, cef_window_open_disposition_t disposition,
                     bool user_gesture, const CefPopupFeatures& features, CefWindowInfo& window_info,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     bool* no_javascript_access) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                      bool user_gesture, bool is_redirect) override;
  bool OnFrameResponse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       CefRefPtr<CefRequest> request) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, cef_termination_status_t) override {}
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                        const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) override;
  void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                         CefRefPtr<CefDownloadItemCallback> callback) override;
  bool OnFileDialog(CefRefPtr<CefBrowser> browser, cef_file_dialog_mode_t mode, const CefString& title,
                    const CefString& default_file_path, const std::vector<CefString>& accept_filters,
                    int selected_accept_filter, CefRefPtr<CefFileDialogCallback> callback) override;
  bool OnExecuteCppFunction(const CefString& function_name, const CefString& params, int js_callback_id,
                            CefRefPtr<CefBrowser> browser, const CefString& caller_origin,
                            const CefString& caller_top_origin) override;
  bool OnExecuteCppCallRequest(const CefString& function_name, const CefString& params, int js_callback_id,
                               CefRefPtr<CefBrowser> browser, const CefString& caller_origin,
                               const CefString& caller_top_origin) override;
  bool OnExecuteCppCallback(int cpp_callback_id, const CefString& json_string) override;

 protected:
  // True when the navigation stops here; a handed-out address goes to the
  // hand-out callback on the UI thread.
  bool Refused(browser::CatalogueNavigation::Verdict verdict, const std::string& url);

  CefRefPtr<BrowserHandler> browser_handler_;
  // Every browser control of the program shows the catalogue.
  browser::CatalogueNavigation navigation_;
  std::shared_ptr<CefJSBridge> js_bridge_;
  CefString url_;
  bool devtool_attached_ = false;

  MenuCommandCallback cb_menu_command_;
  TitleChangeCallback cb_title_change_;
  UrlChangeCallback cb_url_change_;
  MainUrlChangeCallback cb_main_url_change_;
  BeforePopupCallback cb_before_popup_;
  LoadingStateChangeCallback cb_loading_state_change_;
  LoadStartCallback cb_load_start_;
  LoadEndCallback cb_load_end_;
  LoadErrorCallback cb_load_error_;
  AfterCreatedCallback cb_after_created_;
  BeforeCloseCallback cb_before_close_;
  BeforeBrowseCallback cb_before_browse_;
  BeforeDownloadCallback cb_before_download_;
  DownloadUpdatedCallback cb_download_updated_;
  FileDialogCallback cb_file_dialog_;
  DevToolsStateCallback cb_devtool_visible_change_;
  HandOutCallback cb_hand_out_;
};

// The windowed form: the browser is a native child of the kit window.
class CefNativeControl : public CefControlBase {
 public:
  CefNativeControl() = default;
  ~CefNativeControl() override;

  void SetWindow(Window* window, Box* parent, bool bInit = true) override;
  void Init() override;
  void SetPos(UiRect rect) override;
  void SetVisible(bool visible) override;
  void SetInternVisible(bool visible) override;
  void HandleMessage(EventArgs& msg) override;

  bool ShowDevTools() override;
  void EnsureBrowser() override;

 private:
  // The browser's view follows the control's visibility: shown, or shrunk
  // to nothing (never unmapped).
  void ApplyVisibility();
};

// What a window's CreateControl answers for the layout class "CefControl";
// null for any other class.
Control* CreateCefControl(const std::u16string& class_name);

}  // namespace ui

// The text of a URL before its first "#".
CefString StripUrlFragment(const CefString& url);
