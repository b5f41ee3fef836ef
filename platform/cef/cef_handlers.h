// The client handlers the program implements; the layer calls them from the
// web view's signals at the engine's moments.
#pragma once

#include <map>
#include <vector>

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_process_message.h"
#include "platform/cef/cef_string.h"

class CefBrowser;
class CefFrame;
class CefClient;
struct CefWindowInfo;
struct CefBrowserSettings;

// A navigation's kind in its low byte, with qualifier flags above it.
enum cef_transition_type_t {
  TT_LINK = 0, TT_EXPLICIT = 1, TT_AUTO_SUBFRAME = 3, TT_FORM_SUBMIT = 7, TT_RELOAD = 8,
  TT_SOURCE_MASK = 0xFF, TT_FORWARD_BACK_FLAG = 0x01000000,
};
enum cef_termination_status_t { TS_ABNORMAL_TERMINATION, TS_PROCESS_WAS_KILLED, TS_PROCESS_CRASHED, TS_PROCESS_OOM };
enum cef_window_open_disposition_t {
  WOD_UNKNOWN = 0, WOD_CURRENT_TAB, WOD_SINGLETON_TAB, WOD_NEW_FOREGROUND_TAB, WOD_NEW_BACKGROUND_TAB,
  WOD_NEW_POPUP, WOD_NEW_WINDOW, WOD_SAVE_TO_DISK, WOD_OFF_THE_RECORD, WOD_IGNORE_ACTION,
};
enum cef_jsdialog_type_t { JSDIALOGTYPE_ALERT = 0, JSDIALOGTYPE_CONFIRM, JSDIALOGTYPE_PROMPT };
enum cef_errorcode_t {
  ERR_NONE = 0, ERR_FAILED = -2, ERR_ABORTED = -3, ERR_FILE_NOT_FOUND = -6, ERR_TIMED_OUT = -7,
  ERR_CONNECTION_REFUSED = -102, ERR_NAME_NOT_RESOLVED = -105, ERR_ADDRESS_UNREACHABLE = -109,
  ERR_CERT_COMMON_NAME_INVALID = -200, ERR_CERT_DATE_INVALID = -201, ERR_CERT_AUTHORITY_INVALID = -202,
  ERR_CERT_INVALID = -207, ERR_UNKNOWN_URL_SCHEME = -302, ERR_UNSAFE_PORT = -312,
};
enum cef_context_menu_type_flags_t {
  CM_TYPEFLAG_NONE = 0, CM_TYPEFLAG_PAGE = 1, CM_TYPEFLAG_FRAME = 2, CM_TYPEFLAG_LINK = 4,
  CM_TYPEFLAG_MEDIA = 8, CM_TYPEFLAG_SELECTION = 16, CM_TYPEFLAG_EDITABLE = 32,
};
enum cef_context_menu_media_type_t { CM_MEDIATYPE_NONE = 0, CM_MEDIATYPE_IMAGE, CM_MEDIATYPE_VIDEO, CM_MEDIATYPE_AUDIO };
enum cef_event_flags_t { EVENTFLAG_NONE = 0 };

struct CefPopupFeatures {
  int x = 0, y = 0, width = 0, height = 0;
  bool x_set = false, y_set = false, width_set = false, height_set = false;
};

// ---- callbacks the program may keep and answer later ----

class CefAuthCallback : public CefBaseRefCounted {
 public:
  virtual void Continue(const CefString& username, const CefString& password) = 0;
  virtual void Cancel() = 0;
};
class CefRequestCallback : public CefBaseRefCounted {
 public:
  virtual void Continue(bool allow) = 0;
  virtual void Cancel() = 0;
};
class CefJSDialogCallback : public CefBaseRefCounted {
 public:
  virtual void Continue(bool success, const CefString& user_input) = 0;
};
class CefBeforeDownloadCallback : public CefBaseRefCounted {
 public:
  virtual void Continue(const CefString& download_path, bool show_dialog) = 0;
};
class CefDownloadItemCallback : public CefBaseRefCounted {
 public:
  virtual void Cancel() = 0;
  virtual void Pause() {}
  virtual void Resume() {}
};
class CefFileDialogCallback : public CefBaseRefCounted {
 public:
  virtual void Continue(int selected_accept_filter, const std::vector<CefString>& file_paths) = 0;
  virtual void Cancel() = 0;
};

// ---- what the handlers are told about ----

class CefRequest : public CefBaseRefCounted {
 public:
  using HeaderMap = std::multimap<CefString, CefString>;
  virtual CefString GetURL() = 0;
  virtual CefString GetMethod() = 0;
  // The headers as the engine has them at that moment: a first request of a
  // navigation has no fetch-metadata headers yet; a redirected one has them
  // when its address is a secure one.
  virtual void GetHeaderMap(HeaderMap& headers) = 0;
  // The address of the document that asked for the navigation, as far as its
  // referrer policy lets it be told (often its origin only); empty when it
  // may not be told, and when no document asked.
  virtual CefString GetReferrerURL() { return CefString(); }
  // TT_EXPLICIT for the program's own loads; TT_RELOAD, TT_FORWARD_BACK_FLAG,
  // TT_FORM_SUBMIT and otherwise TT_LINK for navigations a page made.
  virtual cef_transition_type_t GetTransitionType() { return TT_EXPLICIT; }
};

class CefContextMenuParams : public CefBaseRefCounted {
 public:
  virtual int GetTypeFlags() = 0;
  virtual cef_context_menu_media_type_t GetMediaType() = 0;
  virtual CefString GetSourceUrl() = 0;
  virtual CefString GetLinkUrl() = 0;
  virtual CefString GetPageUrl() = 0;
};

class CefMenuModel : public CefBaseRefCounted {
 public:
  virtual bool Clear() = 0;
  virtual int GetCount() = 0;
  virtual bool AddItem(int command_id, const CefString& label) = 0;
  virtual bool InsertItemAt(int index, int command_id, const CefString& label) = 0;
  virtual bool AddSeparator() = 0;
  virtual bool InsertSeparatorAt(int index) = 0;
};

class CefDownloadItem : public CefBaseRefCounted {
 public:
  virtual bool IsValid() = 0;
  virtual bool IsInProgress() = 0;
  virtual bool IsComplete() = 0;
  virtual bool IsCanceled() = 0;
  virtual long long GetReceivedBytes() = 0;
  virtual long long GetTotalBytes() = 0;
  virtual int GetPercentComplete() = 0;
  virtual CefString GetFullPath() = 0;
  virtual CefString GetURL() = 0;
  virtual CefString GetSuggestedFileName() = 0;
  virtual CefString GetMimeType() = 0;
};

class CefDragData : public CefBaseRefCounted {};
class CefDOMNode;

struct CefKeyEvent {
  int type = 0;
  unsigned modifiers = 0;
  int windows_key_code = 0;
  int native_key_code = 0;
};

// ---- the handlers ----

class CefLifeSpanHandler : public CefBaseRefCounted {
 public:
  // True cancels the pop-up; the layer opens no pop-up either way.
  virtual bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& /*target_url*/,
                             const CefString& /*target_frame_name*/, cef_window_open_disposition_t,
                             bool /*user_gesture*/, const CefPopupFeatures&, CefWindowInfo&, CefRefPtr<CefClient>&,
                             CefBrowserSettings&, bool* /*no_javascript_access*/) {
    return false;
  }
  virtual void OnAfterCreated(CefRefPtr<CefBrowser>) {}
  virtual bool DoClose(CefRefPtr<CefBrowser>) { return false; }
  virtual void OnBeforeClose(CefRefPtr<CefBrowser>) {}
};

class CefLoadHandler : public CefBaseRefCounted {
 public:
  virtual void OnLoadingStateChange(CefRefPtr<CefBrowser>, bool /*is_loading*/, bool /*can_go_back*/,
                                    bool /*can_go_forward*/) {}
  virtual void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, cef_transition_type_t) {}
  virtual void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int /*http_status_code*/) {}
  virtual void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int /*error_code*/,
                           const CefString& /*error_text*/, const CefString& /*failed_url*/) {}
};

class CefDisplayHandler : public CefBaseRefCounted {
 public:
  virtual void OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&) {}
  virtual void OnTitleChange(CefRefPtr<CefBrowser>, const CefString&) {}
  virtual bool OnConsoleMessage(CefRefPtr<CefBrowser>, const CefString& /*message*/, const CefString& /*source*/,
                                int /*line*/) {
    return false;
  }
};

class CefRequestHandler : public CefBaseRefCounted {
 public:
  // Before a navigation's request (its first one, and each redirected one)
  // is sent; true cancels the navigation and the frame keeps its document.
  // WebKit does not say which frame a first request is for: the frame is the
  // main frame only where the engine knows the navigation is the main
  // frame's, and null otherwise (a sub-frame's, or not known).
  virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>,
                              bool /*user_gesture*/, bool /*is_redirect*/) {
    return false;
  }
  // Layer addition: a frame's navigation has its answer (a document to show
  // or a download) and nothing of it has reached the frame yet; true drops
  // it and the frame keeps its document. The frame is the main frame for the
  // main frame's navigation, null for a sub-frame's: here the engine always
  // knows which.
  virtual bool OnFrameResponse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>) { return false; }
  virtual bool OnOpenURLFromTab(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                cef_window_open_disposition_t, bool) {
    return false;
  }
  virtual bool GetAuthCredentials(CefRefPtr<CefBrowser>, const CefString& /*origin_url*/, bool /*is_proxy*/,
                                  const CefString& /*host*/, int /*port*/, const CefString& /*realm*/,
                                  const CefString& /*scheme*/, CefRefPtr<CefAuthCallback>) {
    return false;
  }
  // Never called here: WebKit has no such request.
  virtual bool OnQuotaRequest(CefRefPtr<CefBrowser>, const CefString& /*origin_url*/, long long /*new_size*/,
                              CefRefPtr<CefRequestCallback>) {
    return false;
  }
  virtual bool OnCertificateError(CefRefPtr<CefBrowser>, cef_errorcode_t, const CefString& /*request_url*/,
                                  CefRefPtr<CefRequestCallback>) {
    return false;
  }
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, cef_termination_status_t) {}
  virtual void OnPluginCrashed(CefRefPtr<CefBrowser>, const CefString&) {}
  virtual void OnRenderViewReady(CefRefPtr<CefBrowser>) {}
};

class CefContextMenuHandler : public CefBaseRefCounted {
 public:
  virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                                   CefRefPtr<CefMenuModel>) {}
  virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                                    int /*command_id*/, cef_event_flags_t) {
    return false;
  }
  virtual void OnContextMenuDismissed(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>) {}
};

class CefJSDialogHandler : public CefBaseRefCounted {
 public:
  virtual bool OnJSDialog(CefRefPtr<CefBrowser>, const CefString& /*origin_url*/, cef_jsdialog_type_t,
                          const CefString& /*message_text*/, const CefString& /*default_prompt_text*/,
                          CefRefPtr<CefJSDialogCallback>, bool& /*suppress_message*/) {
    return false;
  }
  virtual bool OnBeforeUnloadDialog(CefRefPtr<CefBrowser>, const CefString& /*message_text*/, bool /*is_reload*/,
                                    CefRefPtr<CefJSDialogCallback>) {
    return false;
  }
  virtual void OnResetDialogState(CefRefPtr<CefBrowser>) {}
  virtual void OnDialogClosed(CefRefPtr<CefBrowser>) {}
};

class CefDownloadHandler : public CefBaseRefCounted {
 public:
  // A download whose callback is not continued is dropped.
  virtual void OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>, const CefString& /*suggested_name*/,
                                CefRefPtr<CefBeforeDownloadCallback>) {}
  virtual void OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>, CefRefPtr<CefDownloadItemCallback>) {}
};

enum cef_file_dialog_mode_t { FILE_DIALOG_OPEN = 0, FILE_DIALOG_OPEN_MULTIPLE, FILE_DIALOG_OPEN_FOLDER, FILE_DIALOG_SAVE };

class CefDialogHandler : public CefBaseRefCounted {
 public:
  virtual bool OnFileDialog(CefRefPtr<CefBrowser>, cef_file_dialog_mode_t, const CefString& /*title*/,
                            const CefString& /*default_file_path*/, const std::vector<CefString>& /*accept_filters*/,
                            int /*selected_accept_filter*/, CefRefPtr<CefFileDialogCallback>) {
    return false;
  }
};

class CefDragHandler : public CefBaseRefCounted {
 public:
  virtual bool OnDragEnter(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData>, int /*mask*/) { return false; }
};

class CefKeyboardHandler : public CefBaseRefCounted {
 public:
  virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent&, void* /*os_event*/, bool* /*is_shortcut*/) {
    return false;
  }
  virtual bool OnKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent&, void* /*os_event*/) { return false; }
};

// Windowless rendering is not offered: the layer never calls it.
class CefRenderHandler : public CefBaseRefCounted {};

class CefClient : public CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
  virtual CefRefPtr<CefDialogHandler> GetDialogHandler() { return nullptr; }
  virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
  virtual CefRefPtr<CefDownloadHandler> GetDownloadHandler() { return nullptr; }
  virtual CefRefPtr<CefDragHandler> GetDragHandler() { return nullptr; }
  virtual CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() { return nullptr; }
  virtual CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() { return nullptr; }
  virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderHandler> GetRenderHandler() { return nullptr; }
  virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
  // Inside the WebKit signal; `frame` is the browser's main frame. The
  // sending document's origin is on the message (GetSenderOrigin).
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefProcessId,
                                        CefRefPtr<CefProcessMessage>) {
    return false;
  }
};
