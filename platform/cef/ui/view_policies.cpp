#include "platform/cef/ui/view_policies.h"

#include <string>

#include "platform/cef/main_thread.h"
#include "platform/cef/ui/main_thread_object.h"
#include "platform/cef/layer_log.h"
#include "platform/log/log.h"

namespace cef_layer {
namespace {

std::string Text(const char* s) { return s ? s : ""; }

class Request : public CefRequest {
 public:
  Request(WebKitURIRequest* r, cef_transition_type_t transition)
      : url_(Text(webkit_uri_request_get_uri(r))),
        method_(Text(webkit_uri_request_get_http_method(r))),
        transition_(transition) {
    if (method_.empty()) method_ = "GET";
    if (SoupMessageHeaders* h = webkit_uri_request_get_http_headers(r)) {
      SoupMessageHeadersIter it;
      soup_message_headers_iter_init(&it, h);
      const char *name = nullptr, *value = nullptr;
      while (soup_message_headers_iter_next(&it, &name, &value)) headers_.emplace(CefString(name), CefString(value));
      referrer_ = Text(soup_message_headers_get_one(h, "Referer"));
      destination_ = Text(soup_message_headers_get_one(h, "Sec-Fetch-Dest"));
    }
  }
  CefString GetURL() override { return CefString(url_); }
  CefString GetMethod() override { return CefString(method_); }
  void GetHeaderMap(HeaderMap& headers) override { headers = headers_; }
  CefString GetReferrerURL() override { return CefString(referrer_); }
  cef_transition_type_t GetTransitionType() override { return transition_; }
  // WebKit's own word on what the request is for, where it gives one (the
  // fetch metadata of a redirected request to a secure address).
  bool ForTopLevelDocument() const { return destination_ == "document"; }

 private:
  std::string url_, method_, referrer_, destination_;
  cef_transition_type_t transition_;
  HeaderMap headers_;
  IMPLEMENT_REFCOUNTING(Request);
};

cef_transition_type_t TransitionOf(WebKitNavigationAction* action, bool own_load) {
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return TT_LINK;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return TT_FORM_SUBMIT;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return static_cast<cef_transition_type_t>(TT_LINK | TT_FORWARD_BACK_FLAG);
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return TT_RELOAD;
    default: return own_load ? TT_EXPLICIT : TT_LINK;
  }
}

bool OfferPopup(PolicyTarget* t, const std::string& url, const std::string& frame_name,
                cef_window_open_disposition_t disposition, bool gesture) {
  auto life = t->Handlers().life;
  CefRefPtr<CefBrowser> browser = t->Browser();
  if (!life || !browser) return true;
  CefPopupFeatures features;
  CefWindowInfo info;
  CefRefPtr<CefClient> client;
  CefBrowserSettings settings;
  bool no_js = false;
  bool cancel = life->OnBeforePopup(browser, browser->GetMainFrame(), CefString(url), CefString(frame_name),
                                    disposition, gesture, features, info, client, settings, &no_js);
  if (!cancel) cef_layer::LayerInfo("engine: a pop-up for {} was allowed, but pop-ups are not offered", url);
  return cancel;
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        PolicyTarget* t) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    auto handler = t->Handlers().request;
    CefRefPtr<CefBrowser> browser = t->Browser();
    if (handler && browser) {
      bool main = webkit_response_policy_decision_is_main_frame_main_resource(response);
      CefRefPtr<CefRequest> r = new Request(webkit_response_policy_decision_get_request(response), TT_LINK);
      if (handler->OnFrameResponse(browser, main ? browser->GetMainFrame() : nullptr, r)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    // What WebKit cannot show is downloaded, as the engine does.
    if (webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  bool gesture = webkit_navigation_action_is_user_gesture(action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    OfferPopup(t, Text(webkit_uri_request_get_uri(request)), Text(webkit_navigation_action_get_frame_name(action)),
               WOD_NEW_FOREGROUND_TAB, gesture);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto handler = t->Handlers().request;
  CefRefPtr<CefBrowser> browser = t->Browser();
  if (!handler || !browser) return FALSE;
  std::string url = Text(webkit_uri_request_get_uri(request));
  CefRefPtr<Request> r = new Request(request, TransitionOf(action, t->IsOwnLoad(url)));
  // WebKit's navigation action names no frame; only a redirected request
  // tells, by its fetch metadata, that it is for the main frame.
  CefRefPtr<CefFrame> frame = r->ForTopLevelDocument() ? browser->GetMainFrame() : nullptr;
  if (handler->OnBeforeBrowse(browser, frame, r.get(), gesture, webkit_navigation_action_is_redirect(action))) {
    webkit_policy_decision_ignore(decision);
  } else {
    webkit_policy_decision_use(decision);
  }
  return TRUE;
}

GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, PolicyTarget* t) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  // window.open with features asks for a pop-up; without, a new tab.
  OfferPopup(t, Text(webkit_uri_request_get_uri(request)), Text(webkit_navigation_action_get_frame_name(action)),
             WOD_NEW_FOREGROUND_TAB, webkit_navigation_action_is_user_gesture(action));
  return nullptr;
}

class DialogCallback : public CefJSDialogCallback {
 public:
  explicit DialogCallback(WebKitScriptDialog* d) : dialog_(webkit_script_dialog_ref(d)) {}
  ~DialogCallback() override {
    WebKitScriptDialog* d = dialog_;
    RunOnMainThread([d] { webkit_script_dialog_unref(d); });
  }
  void Continue(bool success, const CefString& input) override {
    WebKitScriptDialog* d = dialog_;
    std::string text = input.ToString();
    RunOnMainThread([d, success, text] {
      auto type = webkit_script_dialog_get_dialog_type(d);
      if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(d, success);
      if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && success) webkit_script_dialog_prompt_set_text(d, text.c_str());
      webkit_script_dialog_close(d);
    });
  }

 private:
  WebKitScriptDialog* dialog_;
  IMPLEMENT_REFCOUNTING(DialogCallback);
};

gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, PolicyTarget* t) {
  auto handler = t->Handlers().dialogs;
  CefRefPtr<CefBrowser> browser = t->Browser();
  if (!handler || !browser) return FALSE;
  auto type = webkit_script_dialog_get_dialog_type(dialog);
  CefString message(Text(webkit_script_dialog_get_message(dialog)));
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    CefRefPtr<CefJSDialogCallback> cb = new DialogCallback(dialog);
    return handler->OnBeforeUnloadDialog(browser, message, false, cb) ? TRUE : FALSE;
  }
  cef_jsdialog_type_t kind = type == WEBKIT_SCRIPT_DIALOG_CONFIRM  ? JSDIALOGTYPE_CONFIRM
                             : type == WEBKIT_SCRIPT_DIALOG_PROMPT ? JSDIALOGTYPE_PROMPT
                                                                   : JSDIALOGTYPE_ALERT;
  CefString default_text(kind == JSDIALOGTYPE_PROMPT ? Text(webkit_script_dialog_prompt_get_default_text(dialog))
                                                     : std::string());
  bool suppress = false;
  CefRefPtr<CefJSDialogCallback> cb = new DialogCallback(dialog);
  if (handler->OnJSDialog(browser, CefString(t->CommittedUrl()), kind, message, default_text, cb, suppress))
    return TRUE;
  if (!suppress) return FALSE;
  // Suppressed: nothing is shown and the page goes on at once (confirm false,
  // prompt null).
  if (kind == JSDIALOGTYPE_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
  return TRUE;
}

class MenuParams : public CefContextMenuParams {
 public:
  MenuParams(WebKitHitTestResult* hit, const std::string& page) : page_(page) {
    flags_ = CM_TYPEFLAG_PAGE;
    if (webkit_hit_test_result_context_is_link(hit)) {
      flags_ |= CM_TYPEFLAG_LINK;
      link_ = Text(webkit_hit_test_result_get_link_uri(hit));
    }
    if (webkit_hit_test_result_context_is_image(hit)) {
      flags_ |= CM_TYPEFLAG_MEDIA;
      media_ = CM_MEDIATYPE_IMAGE;
      source_ = Text(webkit_hit_test_result_get_image_uri(hit));
    } else if (webkit_hit_test_result_context_is_media(hit)) {
      flags_ |= CM_TYPEFLAG_MEDIA;
      media_ = CM_MEDIATYPE_VIDEO;
      source_ = Text(webkit_hit_test_result_get_media_uri(hit));
    }
    if (webkit_hit_test_result_context_is_selection(hit)) flags_ |= CM_TYPEFLAG_SELECTION;
    if (webkit_hit_test_result_context_is_editable(hit)) flags_ |= CM_TYPEFLAG_EDITABLE;
  }
  int GetTypeFlags() override { return flags_; }
  cef_context_menu_media_type_t GetMediaType() override { return media_; }
  CefString GetSourceUrl() override { return CefString(source_); }
  CefString GetLinkUrl() override { return CefString(link_); }
  CefString GetPageUrl() override { return CefString(page_); }

 private:
  int flags_ = 0;
  cef_context_menu_media_type_t media_ = CM_MEDIATYPE_NONE;
  std::string source_, link_, page_;
  IMPLEMENT_REFCOUNTING(MenuParams);
};

struct MenuCommand {
  PolicyTarget* target;
  CefRefPtr<CefContextMenuParams> params;
  int id;
};

void OnMenuAction(GSimpleAction*, GVariant*, gpointer data) {
  auto* cmd = static_cast<MenuCommand*>(data);
  auto handler = cmd->target->Handlers().menu;
  CefRefPtr<CefBrowser> browser = cmd->target->Browser();
  if (handler && browser) handler->OnContextMenuCommand(browser, browser->GetMainFrame(), cmd->params, cmd->id, EVENTFLAG_NONE);
}

class MenuModel : public CefMenuModel {
 public:
  MenuModel(WebKitContextMenu* menu, PolicyTarget* target, CefRefPtr<CefContextMenuParams> params)
      : menu_(menu), target_(target), params_(params) {}
  bool Clear() override {
    webkit_context_menu_remove_all(menu_);
    return true;
  }
  int GetCount() override { return static_cast<int>(webkit_context_menu_get_n_items(menu_)); }
  bool AddItem(int id, const CefString& label) override { return InsertItemAt(GetCount(), id, label); }
  bool InsertItemAt(int index, int id, const CefString& label) override {
    std::string name = "cef-command-" + std::to_string(id);
    GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
    g_signal_connect_data(action, "activate", G_CALLBACK(OnMenuAction), new MenuCommand{target_, params_, id},
                          [](gpointer d, GClosure*) { delete static_cast<MenuCommand*>(d); }, GConnectFlags(0));
    WebKitContextMenuItem* item =
        webkit_context_menu_item_new_from_gaction(G_ACTION(action), label.ToString().c_str(), nullptr);
    g_object_unref(action);
    webkit_context_menu_insert(menu_, item, index);
    return true;
  }
  bool AddSeparator() override { return InsertSeparatorAt(GetCount()); }
  bool InsertSeparatorAt(int index) override {
    webkit_context_menu_insert(menu_, webkit_context_menu_item_new_separator(), index);
    return true;
  }

 private:
  WebKitContextMenu* menu_;
  PolicyTarget* target_;
  CefRefPtr<CefContextMenuParams> params_;
  IMPLEMENT_REFCOUNTING(MenuModel);
};

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit, PolicyTarget* t) {
  auto handler = t->Handlers().menu;
  CefRefPtr<CefBrowser> browser = t->Browser();
  if (!handler || !browser) return FALSE;
  CefRefPtr<CefContextMenuParams> params = new MenuParams(hit, t->CommittedUrl());
  CefRefPtr<CefMenuModel> model = new MenuModel(menu, t, params);
  handler->OnBeforeContextMenu(browser, browser->GetMainFrame(), params, model);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

class AuthCallback : public CefAuthCallback {
 public:
  explicit AuthCallback(WebKitAuthenticationRequest* r) : request_(r) {}
  void Continue(const CefString& user, const CefString& password) override {
    auto* r = request_.get();
    std::string u = user.ToString(), p = password.ToString();
    RunOnMainThread([r, u, p] {
      WebKitCredential* c = webkit_credential_new(u.c_str(), p.c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_NONE);
      webkit_authentication_request_authenticate(r, c);
      webkit_credential_free(c);
    });
  }
  void Cancel() override {
    auto* r = request_.get();
    RunOnMainThread([r] { webkit_authentication_request_cancel(r); });
  }

 private:
  MainThreadObject<WebKitAuthenticationRequest> request_;
  IMPLEMENT_REFCOUNTING(AuthCallback);
};

gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, PolicyTarget* t) {
  auto scheme = webkit_authentication_request_get_scheme(request);
  if (scheme == WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED) {
    webkit_authentication_request_cancel(request);
    return TRUE;
  }
  auto handler = t->Handlers().request;
  CefRefPtr<CefBrowser> browser = t->Browser();
  if (scheme != WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED && handler && browser) {
    CefRefPtr<CefAuthCallback> cb = new AuthCallback(request);
    if (handler->GetAuthCredentials(browser, CefString(t->CommittedUrl()),
                                    webkit_authentication_request_is_for_proxy(request),
                                    CefString(Text(webkit_authentication_request_get_host(request))),
                                    webkit_authentication_request_get_port(request),
                                    CefString(Text(webkit_authentication_request_get_realm(request))),
                                    CefString(std::string()), cb))
      return TRUE;
  }
  // No credentials: the server's own 401 page loads, as with the engine.
  webkit_authentication_request_authenticate(request, nullptr);
  return TRUE;
}

gboolean OnPermission(WebKitWebView*, WebKitPermissionRequest* request, PolicyTarget*) {
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean Swallow(WebKitWebView*, gpointer, PolicyTarget*) { return TRUE; }
gboolean SwallowPlain(WebKitWebView*, PolicyTarget*) { return TRUE; }

gboolean OnFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, PolicyTarget* t) {
  auto handler = t->Handlers().files;
  CefRefPtr<CefBrowser> browser = t->Browser();
  if (!handler || !browser) return FALSE;
  std::vector<CefString> filters;
  if (const gchar* const* types = webkit_file_chooser_request_get_mime_types(request))
    for (; *types; ++types) filters.emplace_back(*types);
  class Callback : public CefFileDialogCallback {
   public:
    explicit Callback(WebKitFileChooserRequest* r) : r_(r) {}
    void Continue(int, const std::vector<CefString>& paths) override {
      auto* r = r_.get();
      std::vector<std::string> files;
      for (const auto& p : paths) files.push_back(p.ToString());
      RunOnMainThread([r, files] {
        std::vector<const char*> list;
        for (const auto& f : files) list.push_back(f.c_str());
        list.push_back(nullptr);
        webkit_file_chooser_request_select_files(r, list.data());
      });
    }
    void Cancel() override {
      auto* r = r_.get();
      RunOnMainThread([r] { webkit_file_chooser_request_cancel(r); });
    }

   private:
    MainThreadObject<WebKitFileChooserRequest> r_;
    IMPLEMENT_REFCOUNTING(Callback);
  };
  CefRefPtr<CefFileDialogCallback> cb = new Callback(request);
  auto mode = webkit_file_chooser_request_get_select_multiple(request) ? FILE_DIALOG_OPEN_MULTIPLE : FILE_DIALOG_OPEN;
  return handler->OnFileDialog(browser, mode, CefString(), CefString(), filters, 0, cb) ? TRUE : FALSE;
}

}  // namespace

void ConnectPolicies(WebKitWebView* view, PolicyTarget* t) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), t);
  g_signal_connect(view, "create", G_CALLBACK(OnCreate), t);
  g_signal_connect(view, "script-dialog", G_CALLBACK(OnScriptDialog), t);
  g_signal_connect(view, "context-menu", G_CALLBACK(OnContextMenu), t);
  g_signal_connect(view, "authenticate", G_CALLBACK(OnAuthenticate), t);
  g_signal_connect(view, "permission-request", G_CALLBACK(OnPermission), t);
  g_signal_connect(view, "show-notification", G_CALLBACK(Swallow), t);
  // Full screen stays inside the view; the program's window keeps its size.
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(SwallowPlain), t);
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(SwallowPlain), t);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(OnFileChooser), t);
}

}  // namespace cef_layer
