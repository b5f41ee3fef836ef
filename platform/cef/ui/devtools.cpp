#include "platform/cef/ui/devtools.h"

#include <atomic>
#include <climits>

#include "platform/cef/main_thread.h"
#include "platform/log/log.h"

namespace cef_layer {
namespace {

// The tools view is not a page of the program's context and has no page id:
// its identifiers count down from INT_MAX, where no page id reaches.
std::atomic<int> g_next_tools_id{INT_MAX};

class ToolsBrowser;

// Gives the client a main frame to ask for, but reports itself invalid and ignores loads, scripts
// and messages.
class ToolsFrame : public CefFrame {
 public:
  explicit ToolsFrame(CefBrowser* browser) : browser_(browser) {}
  bool IsValid() override { return false; }
  bool IsMain() override { return true; }
  int64_t GetIdentifier() override { return -1; }
  CefString GetURL() override { return CefString(); }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  void LoadURL(const CefString&) override {}
  void ExecuteJavaScript(const CefString&, const CefString&, int) override {}
  void SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage>) override {}

 private:
  // Not counted: the browser owns this frame, and a counted reference back would keep both alive
  // forever.
  CefBrowser* browser_;
  IMPLEMENT_REFCOUNTING(ToolsFrame);
};

class ToolsHost : public CefBrowserHost {
 public:
  ToolsHost(CefBrowser* browser, DevTools* tools, GtkWidget* window) : browser_(browser), tools_(tools), window_(window) {}
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  CefWindowHandle GetWindowHandle() override { return reinterpret_cast<CefWindowHandle>(window_); }
  void SetFocus(bool) override {}
  void WasHidden(bool) override {}
  // The force flag is ignored. After Detach this does nothing, so a late or repeated close is
  // harmless.
  void CloseBrowser(bool) override {
    if (tools_) tools_->Close();
  }
  void StartDownload(const CefString&) override {}
  void ShowDevTools(const CefWindowInfo&, CefRefPtr<CefClient>, const CefBrowserSettings&, const POINT&) override {}
  void CloseDevTools() override {}
  bool HasDevTools() override { return false; }
  void Detach() { tools_ = nullptr; }

 private:
  CefBrowser* browser_;
  DevTools* tools_;
  GtkWidget* window_;
  IMPLEMENT_REFCOUNTING(ToolsHost);
};

class ToolsBrowser : public CefBrowser {
 public:
  // fetch_sub returns the value before the subtraction, so the first tools browser gets INT_MAX
  // and the next INT_MAX - 1. The host and frame only store the half-built `this` here.
  ToolsBrowser(DevTools* tools, GtkWidget* window)
      : id_(g_next_tools_id.fetch_sub(1)), host_(new ToolsHost(this, tools, window)), frame_(new ToolsFrame(this)) {}
  CefRefPtr<CefBrowserHost> GetHost() override { return host_; }
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  CefRefPtr<CefFrame> GetMainFrame() override { return frame_; }
  CefRefPtr<CefFrame> GetFrame(int64_t) override { return nullptr; }
  bool CanGoBack() override { return false; }
  void GoBack() override {}
  bool CanGoForward() override { return false; }
  void Reload() override {}
  bool IsLoading() override { return false; }
  void Detach() { host_->Detach(); }

 private:
  int id_;
  CefRefPtr<ToolsHost> host_;
  CefRefPtr<ToolsFrame> frame_;
  IMPLEMENT_REFCOUNTING(ToolsBrowser);
};

// Returning TRUE marks the signal as handled, so WebKit doesn't open a window itself.
gboolean OnOpenWindow(WebKitWebInspector*, DevTools* tools) {
  tools->OnOpenWindow();
  return TRUE;
}
gboolean OnAttach(WebKitWebInspector* inspector, DevTools*) {
  // The tools always get a window of their own, as with the engine.
  g_object_ref(inspector);
  // The detach waits for the main loop so that it runs after this signal has been handled; the
  // extra reference keeps the inspector alive until then.
  QueueOnMainLoop([inspector] {
    webkit_web_inspector_detach(inspector);
    g_object_unref(inspector);
  });
  return TRUE;
}
void OnInspectorClosed(WebKitWebInspector*, DevTools* tools) { tools->OnClosed(); }
// TRUE stops GTK from destroying the window by itself. The inspector closes first, and its closed
// signal leads to Finish, which removes the view before destroying the window.
gboolean OnWindowDelete(GtkWidget*, GdkEvent*, WebKitWebInspector* inspector) {
  webkit_web_inspector_close(inspector);
  return TRUE;
}

}  // namespace

// Takes its own reference, since the view only lends the inspector. The handlers carry `this`, so
// they must be disconnected before this object goes.
DevTools::DevTools(WebKitWebView* view) : inspector_(webkit_web_view_get_inspector(view)) {
  g_object_ref(inspector_);
  g_signal_connect(inspector_, "open-window", G_CALLBACK(cef_layer::OnOpenWindow), this);
  g_signal_connect(inspector_, "attach", G_CALLBACK(cef_layer::OnAttach), this);
  g_signal_connect(inspector_, "closed", G_CALLBACK(cef_layer::OnInspectorClosed), this);
}

DevTools::~DevTools() { DestroySilently(); }

// A call while the tools are open changes nothing, and the first client stays. The state is set
// before the inspector is shown because OnOpenWindow reads client_.
void DevTools::Show(CefRefPtr<CefClient> client) {
  if (open_ || !inspector_) return;
  open_ = true;
  created_ = false;
  client_ = client;
  webkit_web_inspector_show(inspector_);
}

void DevTools::OnOpenWindow() {
  if (window_) return;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), "cef_devtools");
  gtk_window_set_default_size(GTK_WINDOW(window_), 900, 700);
  GtkWidget* view = GTK_WIDGET(webkit_web_inspector_get_web_view(inspector_));
  if (view) gtk_container_add(GTK_CONTAINER(window_), view);
  g_signal_connect(window_, "delete-event", G_CALLBACK(cef_layer::OnWindowDelete), inspector_);
  gtk_widget_show_all(window_);
  tools_browser_ = new ToolsBrowser(this, window_);
  created_ = true;
  // The task holds its own references, as Finish may empty the members before it runs.
  CefRefPtr<CefClient> client = client_;
  CefRefPtr<CefBrowser> browser = tools_browser_;
  QueueOnMainLoop([client, browser] {
    if (auto life = client ? client->GetLifeSpanHandler() : nullptr) life->OnAfterCreated(browser);
  });
}

void DevTools::OnClosed() { Finish(); }

// The inspector may emit closed during this call, and so reach Finish first; the second Finish
// then returns at once.
void DevTools::Close() {
  if (!open_) return;
  if (inspector_) webkit_web_inspector_close(inspector_);
  Finish();
}

void DevTools::Finish() {
  if (!open_) return;
  // Cleared before anything is torn down, so signals raised by the teardown can't enter this a
  // second time.
  open_ = false;
  if (window_) {
    GtkWidget* w = window_;
    window_ = nullptr;
    // The inspector's view belongs to WebKit; take it out before the window goes.
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(w))) gtk_container_remove(GTK_CONTAINER(w), child);
    gtk_widget_destroy(w);
  }
  // Moved out so that the members are empty for the next Show, while the queued task keeps both
  // objects alive.
  CefRefPtr<CefClient> client = std::move(client_);
  CefRefPtr<CefBrowser> browser = std::move(tools_browser_);
  if (browser) static_cast<ToolsBrowser*>(browser.get())->Detach();
  // If the tools closed before their window was made, the client never heard of a browser, so it
  // gets no before-close.
  if (!created_ || !browser) return;
  created_ = false;
  QueueOnMainLoop([client, browser] {
    if (auto life = client ? client->GetLifeSpanHandler() : nullptr) life->OnBeforeClose(browser);
    // As for every browser, the client outlives the kit's tasks posted there.
    QueueOnMainLoop([client] {}, G_PRIORITY_LOW);
  });
}

// Disconnects first, so that nothing below can call back into this object. It clears inspector_
// last, which makes a second call, such as the destructor's, return at once and leaves Show with
// nothing to do.
void DevTools::DestroySilently() {
  if (!inspector_) return;
  g_signal_handlers_disconnect_by_data(inspector_, this);
  if (window_) {
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(window_))) gtk_container_remove(GTK_CONTAINER(window_), child);
    gtk_widget_destroy(window_);
    window_ = nullptr;
  }
  if (tools_browser_) static_cast<ToolsBrowser*>(tools_browser_.get())->Detach();
  tools_browser_ = nullptr;
  client_ = nullptr;
  open_ = false;
  g_clear_object(&inspector_);
}

}  // namespace cef_layer
