// Browsers of the UI process: each a WebKitWebView, its signals turned into the
// client's handler calls at the engine's moments.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/cef/cef_browser.h"
#include "platform/cef/layer_constants.h"
#include "platform/cef/main_thread.h"
#include "platform/cef/message_codec.h"
#include "platform/cef/ui/child_host.h"
#include "platform/cef/ui/devtools.h"
#include "platform/cef/ui/engine_state.h"
#include "platform/cef/ui/view_policies.h"
#include "platform/cef/layer_log.h"
#include "platform/log/log.h"

namespace cef_layer {
namespace {

// ---- the default child host: a parent handle is a GtkContainer ----

class ContainerHost : public ChildHost {
 public:
  // Puts the view into a GtkContainer given as the parent handle; for another handle it returns
  // false with the view untouched. Sizes are at least 1 because GTK reads -1 in a size request as
  // unset: left 10, right 10, top 10, bottom 40 requests 1 by 30.
  bool Attach(HWND parent, GtkWidget* view, const RECT& rect, bool visible) override {
    auto* widget = reinterpret_cast<GtkWidget*>(parent);
    if (!widget || !GTK_IS_CONTAINER(widget)) return false;
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    gtk_widget_set_size_request(view, w > 0 ? w : 1, h > 0 ? h : 1);
    gtk_container_add(GTK_CONTAINER(widget), view);
    if (visible) gtk_widget_show(view);
    return true;
  }
  void Detach(GtkWidget* view) override {
    GtkWidget* parent = gtk_widget_get_parent(view);
    if (parent) gtk_container_remove(GTK_CONTAINER(parent), view);
  }
  HWND HandleOf(GtkWidget* view) override { return reinterpret_cast<HWND>(view); }
  bool IsClosing(HWND) override { return false; }
  // The topmost widget is not a window when the view sits in none, hence the test. The close waits
  // for a later turn with a reference held, so the window is not destroyed inside the view's own
  // signal.
  void PostCloseToOwner(GtkWidget* view) override {
    GtkWidget* top = gtk_widget_get_toplevel(view);
    if (GTK_IS_WINDOW(top)) {
      g_object_ref(top);
      QueueOnMainLoop([top] {
        gtk_window_close(GTK_WINDOW(top));
        g_object_unref(top);
      });
    }
  }
};

ChildHost* g_host = nullptr;

class UiBrowser;

// A frame as the client sees it. The main one reads its URL from the browser and runs scripts in
// the view directly; a sub-frame has the URL of its last notice and reaches its document through a
// message to the module.
class UiFrame : public CefFrame {
 public:
  UiFrame(UiBrowser* browser, bool main) : browser_(browser), main_(main) {}
  bool IsValid() override;
  bool IsMain() override { return main_; }
  int64_t GetIdentifier() override { return id_; }
  CefString GetURL() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  void LoadURL(const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
  void SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;

  void SetIdentifier(int64_t id) { id_ = id; }
  void SetURL(const std::string& url) { url_ = url; }
  void Invalidate() { gone_ = true; }

 private:
  UiBrowser* browser_;
  bool main_;
  int64_t id_ = -1;
  std::string url_;  // sub-frames: the URL of the last frame message
  bool gone_ = false;
  IMPLEMENT_REFCOUNTING(UiFrame);
};

class UiHost : public CefBrowserHost {
 public:
  explicit UiHost(UiBrowser* browser) : browser_(browser) {}
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefWindowHandle GetWindowHandle() override;
  void SetFocus(bool focus) override;
  void WasHidden(bool) override {}
  void CloseBrowser(bool force_close) override;
  void StartDownload(const CefString& url) override;
  void ShowDevTools(const CefWindowInfo&, CefRefPtr<CefClient> client, const CefBrowserSettings&,
                    const POINT&) override;
  void CloseDevTools() override;
  bool HasDevTools() override;

 private:
  UiBrowser* browser_;
  IMPLEMENT_REFCOUNTING(UiHost);
};

// Every browser made in this run, kept until shutdown so that frames and
// hosts may point back at it.
std::vector<CefRefPtr<CefBrowser>>& AllBrowsers() {
  static auto* list = new std::vector<CefRefPtr<CefBrowser>>();
  return *list;
}

// Joins one WebKitWebView to the client's handlers. Connect must follow construction, before the
// first load. From then on load signals feed committed_url_ and the loading state, and module
// messages keep sub_frames_. Close, or the loss of the window, destroys the view, whose signal
// leads to Gone; that marks the browser closed and queues OnBeforeClose and then ReleaseClient.
// The object itself stays in AllBrowsers until shutdown.
class UiBrowser : public CefBrowser, public PolicyTarget {
 public:
  UiBrowser(WebKitWebView* view, CefRefPtr<CefClient> client)
      : view_(view), client_(client), host_(new UiHost(this)), main_frame_(new UiFrame(this, true)) {
    // CreateBrowser has already sunk the floating reference, so this adds one of the browser's
    // own. It keeps view_ a valid pointer after gtk_widget_destroy, until the destructor or
    // DestroySilently drops it.
    g_object_ref_sink(view_);
    guint64 page = webkit_web_view_get_page_id(view_);
    id_ = page <= static_cast<guint64>(INT_MAX) ? static_cast<int>(page) : -1;
    if (id_ < 0) cef_layer::LayerError("engine: page id {} does not fit a browser identifier", page);
    // Handlers are asked for once and kept, so the client must not be null here; CreateBrowser
    // refuses a null one. A handler the client does not provide is null, and this class tests for
    // that before a call.
    life_ = client_->GetLifeSpanHandler();
    load_ = client_->GetLoadHandler();
    display_ = client_->GetDisplayHandler();
    request_ = client_->GetRequestHandler();
    download_ = client_->GetDownloadHandler();
    policies_ = {life_, request_, client_->GetJSDialogHandler(), client_->GetContextMenuHandler(),
                 client_->GetDialogHandler()};
    devtools_ = std::make_unique<DevTools>(view_);
  }

  // PolicyTarget
  CefRefPtr<CefBrowser> Browser() override { return alive() ? this : nullptr; }
  const PolicyHandlers& Handlers() override { return policies_; }
  std::string CommittedUrl() override { return committed_url_; }
  // Uses up the entry it finds: after a single Load of an address the first question gives true
  // and the second false, so a page's own later navigation there is not taken for the program's.
  bool IsOwnLoad(const std::string& url) override {
    auto it = std::find(own_loads_.begin(), own_loads_.end(), url);
    if (it == own_loads_.end()) return false;
    own_loads_.erase(it);
    return true;
  }

  CefRefPtr<CefDownloadHandler> download() const { return download_; }
  DevTools& devtools() { return *devtools_; }

  CefRefPtr<CefBrowserHost> GetHost() override { return host_; }
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  CefRefPtr<CefFrame> GetMainFrame() override { return main_frame_; }
  CefRefPtr<CefFrame> GetFrame(int64_t identifier) override {
    if (identifier == main_frame_->GetIdentifier()) return main_frame_;
    auto it = sub_frames_.find(identifier);
    return it == sub_frames_.end() ? nullptr : it->second;
  }
  bool CanGoBack() override { return alive() && webkit_web_view_can_go_back(view_); }
  void GoBack() override {
    if (alive()) webkit_web_view_go_back(view_);
  }
  bool CanGoForward() override { return alive() && webkit_web_view_can_go_forward(view_); }
  void Reload() override {
    if (alive()) webkit_web_view_reload(view_);
  }
  bool IsLoading() override { return alive() && webkit_web_view_is_loading(view_); }

  // Both tests are needed: after Gone view_ still points to a destroyed widget, and after
  // DestroySilently it is null.
  bool alive() const { return view_ && !closed_; }
  CefRefPtr<CefLifeSpanHandler> life() const { return life_; }
  WebKitWebView* view() const { return view_; }
  const std::string& committed_url() const { return committed_url_; }

  void Connect() {
    g_signal_connect(view_, "user-message-received", G_CALLBACK(OnUserMessage), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(OnNotifyUri), this);
    g_signal_connect(view_, "destroy", G_CALLBACK(OnDestroy), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnProcessTerminated), this);
    g_signal_connect(view_, "close", G_CALLBACK(OnCloseRequest), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(OnNotifyTitle), this);
    // UiBrowser has two bases, so as a PolicyTarget it can have a different address. Signal data
    // carries no type, so the cast here and the one in DestroySilently must agree for the handlers
    // to be found and disconnected.
    ConnectPolicies(view_, static_cast<PolicyTarget*>(this));
  }

  void Load(const std::string& url) {
    if (!alive() || url.empty()) return;
    // in_api_ makes OnNotifyUri ignore the address change this call causes, since the commit will
    // report it. explicit_load_ stays set until a commit and turns its transition into
    // TT_EXPLICIT.
    in_api_ = true;
    explicit_load_ = true;
    webkit_web_view_load_uri(view_, url.c_str());
    in_api_ = false;
    // Right after the call the view's active address is the one asked for, in
    // the form WebKit's navigation will carry. Loads a later one replaced
    // never come to a decision; only the latest few are kept.
    const char* asked = webkit_web_view_get_uri(view_);
    own_loads_.push_back(asked ? asked : url);
    if (own_loads_.size() > kOwnLoadsKept) own_loads_.pop_front();
  }

  // DoClose may take over by returning true; closing_ is then reset so that a later Close can ask
  // again. While the question is open, closing_ stops a nested Close. Otherwise the view leaves
  // its container and is destroyed, and the destroy signal calls Gone before this returns.
  void Close() {
    if (!alive() || closing_) return;
    closing_ = true;
    if (life_ && life_->DoClose(this)) {
      closing_ = false;
      return;
    }
    CurrentChildHost().Detach(GTK_WIDGET(view_));
    in_api_ = true;
    gtk_widget_destroy(GTK_WIDGET(view_));
    in_api_ = false;
  }

  // A view that goes away (closed by the program or destroyed by GTK with its
  // window): OnBeforeClose one turn later, exactly once.
  void Gone() {
    if (closed_) return;
    // From here alive() is false, so loads, messages and scripts for this browser stop at their
    // first test. The flag also keeps a second destroy signal from queuing OnBeforeClose again.
    closed_ = true;
    devtools_->Close();
    CefRefPtr<UiBrowser> self = this;
    QueueOnMainLoop([self] {
      if (self->life_) self->life_->OnBeforeClose(self.get());
      // The client stays referenced until the kit's default-priority tasks
      // posted by OnBeforeClose have run.
      QueueOnMainLoop([self] { self->ReleaseClient(); }, G_PRIORITY_LOW);
    });
  }

  // Dropping the client and its handlers ends a possible cycle with a client that holds the
  // browser. Signals that arrive later find null pointers and report nothing.
  void ReleaseClient() {
    policies_ = PolicyHandlers();
    download_ = nullptr;
    life_ = nullptr;
    load_ = nullptr;
    display_ = nullptr;
    request_ = nullptr;
    client_ = nullptr;
  }

  // Shutdown path, without OnBeforeClose. closed_ is set and the signals are disconnected before
  // the widget is destroyed, so its end causes no handler call. A task already queued by Gone
  // finds life_ null and skips its call.
  void DestroySilently() {
    closed_ = true;
    ReleaseClient();
    if (view_) {
      g_signal_handlers_disconnect_by_data(view_, this);
      g_signal_handlers_disconnect_by_data(view_, static_cast<PolicyTarget*>(this));
      devtools_->DestroySilently();
      gtk_widget_destroy(GTK_WIDGET(view_));
      g_clear_object(&view_);
    }
  }

  void Send(CefRefPtr<CefProcessMessage> message) {
    if (!alive()) return;
    GVariant* params = ListToTuple(message->GetArgumentList());
    WebKitUserMessage* m = webkit_user_message_new(message->GetName().ToString().c_str(), params);
    webkit_web_view_send_message_to_page(view_, m, nullptr, nullptr, nullptr);
  }

 private:
  ~UiBrowser() override { g_clear_object(&view_); }

  // Takes messages from the web process: unwraps the sender, decodes the arguments, then splits
  // layer notices from program messages. TRUE is returned for a dropped message as well, so WebKit
  // looks for no other handler.
  static gboolean OnUserMessage(WebKitWebView*, WebKitUserMessage* message, UiBrowser* self) {
    std::string name = webkit_user_message_get_name(message);
    if (self->closed_) return TRUE;
    Unwrapped sender;
    if (!UnwrapSender(webkit_user_message_get_parameters(message), sender)) {
      cef_layer::LayerWarn("engine: dropped the malformed message {}", name);
      return TRUE;
    }
    CefRefPtr<CefListValue> args = TupleToList(sender.tuple);
    // UnwrapSender hands over ownership of the tuple; releasing it before the null test covers a
    // failed decoding too.
    g_variant_unref(sender.tuple);
    if (!args) {
      cef_layer::LayerWarn("engine: dropped the message {} with an element of unknown type", name);
      return TRUE;
    }
    if (name.rfind(kLayerMessagePrefix, 0) == 0) {
      self->OnLayerMessage(name, args, sender);
      return TRUE;
    }
    args->SetReadOnly();
    CefRefPtr<CefProcessMessage> msg = CefProcessMessage::Create(CefString(name));
    msg->GetArgumentList()->SetSize(0);
    for (std::size_t i = 0; i < args->GetSize(); ++i) msg->GetArgumentList()->SetValue(i, args->GetValue(i));
    msg->GetArgumentList()->SetReadOnly();
    // The client is given the main frame whichever frame sent the message; the real sender travels
    // in the message itself.
    msg->SetSender(CefString(sender.sender), sender.main_frame, CefString(sender.top));
    CefRefPtr<CefClient> client = self->client_;
    if (client) client->OnProcessMessageReceived(self, self->main_frame_, PID_RENDERER, msg);
    return TRUE;
  }

  // The module's frame messages: sub-frame load events, in order with the
  // page's own notifications.
  void OnLayerMessage(const std::string& name, const CefRefPtr<CefListValue>&, const Unwrapped& sender) {
    std::string what = name.substr(std::string(kLayerMessagePrefix).size());
    auto id = static_cast<int64_t>(sender.frame_id);
    // The main frame's load events come from the view's own signals; its notice supplies just the
    // identifier that GetFrame compares with.
    if (sender.main_frame) {
      if (what == "FrameLoadStart") main_frame_->SetIdentifier(id);
      return;
    }
    if (what == "FrameLoadStart") {
      CefRefPtr<UiFrame>& frame = sub_frames_[id];
      if (!frame) {
        frame = new UiFrame(this, false);
        frame->SetIdentifier(id);
      }
      frame->SetURL(sender.sender);
      if (load_) load_->OnLoadStart(this, frame.get(), TT_AUTO_SUBFRAME);
    } else if (what == "FrameLoadEnd") {
      // An end notice can come for a frame whose start was not sent, as for its initial empty
      // document. With no entry it is ignored, so OnLoadEnd does not appear without an
      // OnLoadStart.
      auto it = sub_frames_.find(id);
      if (it == sub_frames_.end()) return;
      it->second->SetURL(sender.sender);
      // The module cannot read a sub-frame's HTTP status.
      if (load_) load_->OnLoadEnd(this, it->second.get(), 0);
    } else if (what == "FrameGone") {
      auto it = sub_frames_.find(id);
      if (it == sub_frames_.end()) return;
      it->second->Invalidate();
      sub_frames_.erase(it);
    }
  }

 public:
  void RunInSubFrame(int64_t id, const std::string& code, const std::string& url, int line) {
    if (!alive()) return;
    // The type string must match the one OnPageMessage checks, or the module ignores the command.
    // Lines start at 1, so 0 and -5 are both sent as 1.
    GVariant* params = g_variant_new("(tssu)", static_cast<guint64>(id), code.c_str(), url.c_str(),
                                     static_cast<guint32>(line > 0 ? line : 1));
    std::string name = std::string(kLayerMessagePrefix) + "RunScript";
    webkit_web_view_send_message_to_page(view_, webkit_user_message_new(name.c_str(), params), nullptr, nullptr,
                                         nullptr);
  }

 private:

  // Turns WebKit's load events into the client's calls. A normal load gives OnLoadStart and
  // OnAddressChange at commit and OnLoadEnd at the finish; a changed loading state is reported at
  // the start and the finish. The counted copy keeps the browser alive while client code runs.
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, UiBrowser* self) {
    CefRefPtr<UiBrowser> keep = self;
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        self->provisional_ = true;
        self->failed_ = false;
        self->committed_this_load_ = false;
        self->ReportLoadingState();
        break;
      case WEBKIT_LOAD_REDIRECTED:
        break;
      case WEBKIT_LOAD_COMMITTED: {
        self->provisional_ = false;
        self->committed_this_load_ = true;
        const char* uri = webkit_web_view_get_uri(view);
        self->committed_url_ = uri ? uri : "";
        // Good for one commit: the next load that Load did not start is reported as TT_LINK.
        cef_transition_type_t t = self->explicit_load_ ? TT_EXPLICIT : TT_LINK;
        self->explicit_load_ = false;
        if (self->load_) self->load_->OnLoadStart(self, self->main_frame_, t);
        if (self->display_) self->display_->OnAddressChange(self, self->main_frame_, CefString(self->committed_url_));
        break;
      }
      case WEBKIT_LOAD_FINISHED: {
        // WebKit sends the finished event after a failure too. OnLoadFailed has reported that load
        // already, so OnLoadEnd is skipped.
        if (self->failed_) {
          self->failed_ = false;
        } else if (self->load_) {
          int status = 0;
          if (WebKitWebResource* res = webkit_web_view_get_main_resource(view)) {
            if (WebKitURIResponse* r = webkit_web_resource_get_response(res))
              status = static_cast<int>(webkit_uri_response_get_status_code(r));
          }
          self->load_->OnLoadEnd(self, self->main_frame_, status);
        }
        self->ReportLoadingState();
        break;
      }
    }
  }

  // Maps a GLib error to the negative code given to OnLoadError. The domain is compared first
  // because codes repeat between domains. A refused connection gives -102 and a timeout -7; a
  // network or I/O error without its own line falls through the later tests to -2. Policy errors
  // other than the restricted port share -3 with a cancelled load.
  static int ErrorCode(GError* error) {
    if (error->domain == WEBKIT_NETWORK_ERROR) {
      if (error->code == WEBKIT_NETWORK_ERROR_CANCELLED) return -3;
      if (error->code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL) return -302;
      if (error->code == WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST) return -6;
    }
    if (error->domain == WEBKIT_POLICY_ERROR)
      return error->code == WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT ? -312 : -3;
    if (error->domain == G_RESOLVER_ERROR) return -105;
    if (error->domain == G_IO_ERROR) {
      if (error->code == G_IO_ERROR_CONNECTION_REFUSED) return -102;
      if (error->code == G_IO_ERROR_TIMED_OUT) return -7;
      if (error->code == G_IO_ERROR_HOST_UNREACHABLE || error->code == G_IO_ERROR_NETWORK_UNREACHABLE) return -109;
    }
    if (error->domain == G_TLS_ERROR) return -207;
    return -2;
  }

  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, UiBrowser* self) {
    CefRefPtr<UiBrowser> keep = self;
    self->provisional_ = false;
    self->failed_ = true;
    int code = ErrorCode(error);
    if (self->load_) {
      self->load_->OnLoadError(self, self->main_frame_, code, CefString(error->message), CefString(uri ? uri : ""));
      // Sent just when this load was committed and so had its OnLoadStart. A refused connection
      // before the commit gives OnLoadError with -102 alone; a break while the page is arriving
      // gives both calls.
      if (self->committed_this_load_) self->load_->OnLoadEnd(self, self->main_frame_, code);
    }
    return TRUE;
  }

  static void OnNotifyUri(WebKitWebView* view, GParamSpec*, UiBrowser* self) {
    // What gets past this test is an address change without a new load, such as a fragment or
    // history.pushState. Changes made by Load or during a provisional load are left to the commit.
    if (self->in_api_ || self->provisional_) return;
    const char* uri = webkit_web_view_get_uri(view);
    std::string now = uri ? uri : "";
    if (now.empty() || now == self->committed_url_) return;
    self->committed_url_ = now;
    if (self->display_) self->display_->OnAddressChange(self, self->main_frame_, CefString(now));
  }

  static void OnDestroy(GtkWidget*, UiBrowser* self) { self->Gone(); }

  static void OnNotifyTitle(WebKitWebView* view, GParamSpec*, UiBrowser* self) {
    if (!self->display_) return;
    std::string title = webkit_web_view_get_title(view) ? webkit_web_view_get_title(view) : "";
    // The engine shows the URL for an untitled page.
    self->display_->OnTitleChange(self, CefString(title.empty() ? self->committed_url_ : title));
  }

  static void OnProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, UiBrowser* self) {
    self->provisional_ = false;
    cef_termination_status_t status = reason == WEBKIT_WEB_PROCESS_CRASHED            ? TS_PROCESS_CRASHED
                                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? TS_PROCESS_OOM
                                                                                           : TS_PROCESS_WAS_KILLED;
    cef_layer::LayerWarn("engine: the web process of browser {} ended ({})", self->id_, static_cast<int>(reason));
    if (self->request_) self->request_->OnRenderProcessTerminated(self, status);
    self->ReportLoadingState();
  }

  // window.close() from the page: the engine's protocol without force.
  static void OnCloseRequest(WebKitWebView* view, UiBrowser* self) {
    // True ends the matter here. Otherwise the owning window is asked to close; the view is not
    // destroyed at this point, and Gone follows from its destroy signal when the window goes.
    if (self->life_ && self->life_->DoClose(self)) return;
    CurrentChildHost().PostCloseToOwner(GTK_WIDGET(view));
  }

  void ReportLoadingState() {
    bool loading = alive() && webkit_web_view_is_loading(view_);
    bool back = CanGoBack(), forward = CanGoForward();
    // Lets changes through and drops repeats. have_state_ makes the first report go out even when
    // the three values are false, which equals the initial last values.
    if (have_state_ && loading == last_loading_ && back == last_back_ && forward == last_forward_) return;
    have_state_ = true;
    last_loading_ = loading;
    last_back_ = back;
    last_forward_ = forward;
    if (load_) load_->OnLoadingStateChange(this, loading, back, forward);
  }

  WebKitWebView* view_;
  CefRefPtr<CefClient> client_;
  CefRefPtr<CefLifeSpanHandler> life_;
  CefRefPtr<CefLoadHandler> load_;
  CefRefPtr<CefDisplayHandler> display_;
  CefRefPtr<CefRequestHandler> request_;
  CefRefPtr<CefDownloadHandler> download_;
  PolicyHandlers policies_;
  std::unique_ptr<DevTools> devtools_;
  CefRefPtr<UiHost> host_;
  CefRefPtr<UiFrame> main_frame_;
  std::map<int64_t, CefRefPtr<UiFrame>> sub_frames_;
  int id_ = -1;
  std::string committed_url_;
  bool in_api_ = false;
  bool explicit_load_ = false;
  // The program's loads whose navigations have not been decided yet.
  static constexpr std::size_t kOwnLoadsKept = 8;
  std::deque<std::string> own_loads_;
  bool provisional_ = false;
  bool failed_ = false;
  bool committed_this_load_ = false;
  bool closing_ = false;
  bool closed_ = false;
  bool have_state_ = false, last_loading_ = false, last_back_ = false, last_forward_ = false;
  IMPLEMENT_REFCOUNTING(UiBrowser);
};

bool UiFrame::IsValid() { return browser_->alive() && !gone_; }
CefString UiFrame::GetURL() { return CefString(main_ ? browser_->committed_url() : url_); }
CefRefPtr<CefBrowser> UiFrame::GetBrowser() { return browser_; }

void UiFrame::LoadURL(const CefString& url) {
  if (!main_) return;
  // The counted pointer carries the browser over the wait; Load tests alive() again when it
  // finally runs.
  CefRefPtr<UiBrowser> b = browser_;
  std::string text = url.ToString();
  // The engine writes cookies ahead of later requests: hold the load until
  // pending cookie writes have reached the network process. The load starts
  // on a later turn, so a handler of this view's own signals (the pop-up
  // path) never reloads the view inside WebKit's emission.
  AfterCookieWrites([b, text] { QueueOnMainLoop([b, text] { b->Load(text); }); });
}

void UiFrame::ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) {
  if (!browser_->alive() || gone_) return;
  // The evaluate call below runs in the main frame, so code for a sub-frame goes to the module by
  // identifier.
  if (!main_) {
    browser_->RunInSubFrame(id_, code.ToString(), script_url.ToString(), start_line);
    return;
  }
  std::string js = code.ToString(), url = script_url.ToString();
  webkit_web_view_evaluate_javascript(browser_->view(), js.c_str(), static_cast<gssize>(js.size()), nullptr,
                                      url.empty() ? nullptr : url.c_str(), nullptr, nullptr, nullptr);
}

void UiFrame::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  if (!message || target != PID_RENDERER) return;
  if (!message->IsValid()) {
    cef_layer::LayerWarn("engine: the message {} was sent already", message->GetName().ToString());
    return;
  }
  // Marked as sent at the call, before Send has run, so a second call is refused even while the
  // first waits. The message is used up even if the browser has closed by then.
  message->Invalidate();
  CefRefPtr<UiBrowser> b = browser_;
  RunOnMainThread([b, message] { b->Send(message); });
}

CefRefPtr<CefBrowser> UiHost::GetBrowser() { return browser_; }
CefWindowHandle UiHost::GetWindowHandle() {
  return browser_->view() ? CurrentChildHost().HandleOf(GTK_WIDGET(browser_->view())) : nullptr;
}
void UiHost::SetFocus(bool focus) {
  if (!browser_->alive()) return;
  if (focus) {
    gtk_widget_grab_focus(GTK_WIDGET(browser_->view()));
  } else if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(browser_->view())); GTK_IS_WINDOW(top)) {
    gtk_window_set_focus(GTK_WINDOW(top), nullptr);
  }
}
// The force flag has no effect: DoClose is asked in both cases.
void UiHost::CloseBrowser(bool) { browser_->Close(); }
void UiHost::StartDownload(const CefString& url) {
  if (browser_->alive()) webkit_web_view_download_uri(browser_->view(), url.ToString().c_str());
}
void UiHost::ShowDevTools(const CefWindowInfo&, CefRefPtr<CefClient> client, const CefBrowserSettings&, const POINT&) {
  if (browser_->alive()) browser_->devtools().Show(client);
}
void UiHost::CloseDevTools() { browser_->devtools().Close(); }
bool UiHost::HasDevTools() { return browser_->devtools().IsOpen(); }

}  // namespace

// The host is not owned and must stay alive while it is set; null brings the GtkContainer host
// back.
void SetChildHost(ChildHost* host) { g_host = host; }
ChildHost& CurrentChildHost() {
  static ContainerHost fallback;
  return g_host ? *g_host : fallback;
}

CefRefPtr<CefBrowser> BrowserOfView(WebKitWebView* view) {
  for (auto& b : AllBrowsers()) {
    auto* ui = static_cast<UiBrowser*>(b.get());
    // Closed browsers stay in the list with view_ still set, so matching the pointer is not
    // enough.
    if (ui->view() == view && ui->alive()) return b;
  }
  return nullptr;
}

CefRefPtr<CefDownloadHandler> DownloadHandlerOf(const CefRefPtr<CefBrowser>& browser) {
  return browser ? static_cast<UiBrowser*>(browser.get())->download() : nullptr;
}

void DestroyAllViews() {
  // Views first, then the list: clearing it drops the references that the plain pointers in frames
  // and hosts depend on.
  for (auto& b : AllBrowsers()) static_cast<UiBrowser*>(b.get())->DestroySilently();
  AllBrowsers().clear();
}

}  // namespace cef_layer

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings&, CefRefPtr<CefDictionaryValue>,
                                   void*) {
  cef_layer::EngineState& e = cef_layer::Engine();
  if (!e.started || !client) return false;
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", e.context, "settings", e.settings,
                                            nullptr));
  GdkRGBA white = {1, 1, 1, 1};
  webkit_web_view_set_background_color(view, &white);
  // Position plus size: x 10 and width 300 give right 310, and Attach subtracts back to 300.
  RECT rect = {window_info.x, window_info.y, window_info.x + window_info.width, window_info.y + window_info.height};
  bool visible = (window_info.style & 0x10000000) != 0;  // WS_VISIBLE
  // Takes ownership of the floating view, so that after a refused Attach it can be destroyed and
  // released here. After success the browser holds its own reference and this one is dropped.
  g_object_ref_sink(view);
  if (!cef_layer::CurrentChildHost().Attach(window_info.parent_window, GTK_WIDGET(view), rect, visible)) {
    cef_layer::LayerWarn("engine: CreateBrowser with a parent that is not a window of the kit");
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
    return false;
  }
  CefRefPtr<cef_layer::UiBrowser> browser = new cef_layer::UiBrowser(view, client);
  g_object_unref(view);
  browser->Connect();
  cef_layer::AllBrowsers().push_back(browser.get());
  cef_layer::ApplyNetworkConfiguration();
  // OnAfterCreated comes on a later turn, not inside CreateBrowser. It is queued ahead of the
  // first load, which LoadURL holds back for pending cookie writes and a further turn.
  cef_layer::QueueOnMainLoop([browser] {
    if (auto life = browser->life()) life->OnAfterCreated(browser.get());
  });
  if (!url.empty()) browser->GetMainFrame()->LoadURL(url);
  return true;
}
