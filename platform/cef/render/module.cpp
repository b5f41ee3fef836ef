// The web-process module: WebKit loads it into every web process of the
// program's web context. It runs the program's application object (its render
// handlers) and tracks pages, frames and their script contexts.
#include <webkit2/webkit-web-extension.h>

#include <map>
#include <memory>

#include "platform/cef/cef_app.h"
#include "platform/cef/cef_browser.h"
#include "platform/cef/layer_constants.h"
#include "platform/cef/main_thread.h"
#include "platform/cef/message_codec.h"
#include "platform/cef/v8_contexts.h"
#include "platform/cef/layer_log.h"
#include "platform/log/log.h"

namespace cef_layer {
namespace {

class RenderBrowser;
void SendLayerMessage(WebKitWebPage* page, const char* what, GVariant* tuple, const std::string& url, bool main_frame,
                      int64_t frame_id);

// One frame of a page. The WebKitFrame is watched through a weak reference rather than held, so
// this object can outlive it: IsValid then turns false and GetURL gives an empty string, while the
// identifier stays readable.
class RenderFrame : public CefFrame {
 public:
  RenderFrame(RenderBrowser* browser, bool main) : browser_(browser), main_(main) {}

  bool IsValid() override { return frame_ != nullptr; }
  bool IsMain() override { return main_; }
  int64_t GetIdentifier() override { return id_; }
  CefString GetURL() override {
    const char* uri = frame_ ? webkit_frame_get_uri(frame_) : nullptr;
    return CefString(uri ? uri : "");
  }
  CefRefPtr<CefBrowser> GetBrowser() override;
  void LoadURL(const CefString&) override {}
  // The result and exception are required by Eval but dropped, so a caller gets no sign that a
  // script threw.
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override {
    if (!context_ || !context_->IsValid()) return;
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    context_->Eval(code, script_url, start_line, result, exception);
  }
  void SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;
  CefRefPtr<CefV8Context> GetV8Context() override { return context_; }

  // The early return keeps a second call for the same frame from adding another weak reference,
  // which a single Unbind would not remove. The identifier is copied because FrameGone still needs
  // it after the frame object has gone.
  void Bind(WebKitFrame* frame) {
    if (frame_ == frame) return;
    Unbind();
    frame_ = frame;
    id_ = static_cast<int64_t>(webkit_frame_get_id(frame));
    g_object_weak_ref(G_OBJECT(frame_), OnFrameGone, this);
  }
  // Takes back the weak reference with the same callback and data that Bind used, as GObject
  // requires. The destructor relies on this: otherwise OnFrameGone could be called with a deleted
  // RenderFrame.
  void Unbind() {
    if (frame_) g_object_weak_unref(G_OBJECT(frame_), OnFrameGone, this);
    frame_ = nullptr;
  }
  WebKitFrame* frame() const { return frame_; }
  CefRefPtr<CefV8Context>& context() { return context_; }
  // Whether a document of this frame has been reported yet: a sub-frame's
  // first document at about:blank is its initial empty document, which the
  // engine does not report as a load.
  bool reported_document = false;

 private:
  ~RenderFrame() override { Unbind(); }
  static void OnFrameGone(gpointer data, GObject*);

  RenderBrowser* browser_;
  bool main_;
  WebKitFrame* frame_ = nullptr;
  int64_t id_ = -1;
  CefRefPtr<CefV8Context> context_;
  IMPLEMENT_REFCOUNTING(RenderFrame);
};

// The handler is null when the program gives no application object or no render handler, so
// callers test it.
struct Module {
  CefRefPtr<CefApp> app;
  CefRefPtr<CefRenderProcessHandler> handler;
  std::map<guint64, CefRefPtr<CefBrowser>> browsers;  // by page id
};
Module& M() {
  static auto* m = new Module();
  return *m;
}

class RenderBrowser : public CefBrowser {
 public:
  explicit RenderBrowser(WebKitWebPage* page) : page_(page), main_frame_(new RenderFrame(this, true)) {
    guint64 id = webkit_web_page_get_id(page);
    // Page ids have 64 bits and CEF identifiers are int: 2147483647 is kept, 2147483648 becomes
    // -1. The module's map is keyed by the full page id, so lookups there do not depend on this
    // value.
    id_ = id <= static_cast<guint64>(G_MAXINT) ? static_cast<int>(id) : -1;
  }

  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  CefRefPtr<CefFrame> GetMainFrame() override { return main_frame_; }
  CefRefPtr<CefFrame> GetFrame(int64_t identifier) override {
    if (identifier == main_frame_->GetIdentifier()) return main_frame_;
    auto it = frames_.find(identifier);
    return it == frames_.end() ? nullptr : it->second;
  }
  bool CanGoBack() override { return false; }
  void GoBack() override {}
  bool CanGoForward() override { return false; }
  void Reload() override {}
  bool IsLoading() override { return false; }

  WebKitWebPage* page() const { return page_; }

  // Gives the RenderFrame for a WebKitFrame, making it when needed. The main frame keeps one
  // object, bound anew when WebKit hands over another main WebKitFrame. A sub-frame gets one
  // object per identifier, bound once; FrameGone removes the entry when the WebKitFrame is
  // finalized.
  CefRefPtr<RenderFrame> FrameFor(WebKitFrame* frame) {
    if (webkit_frame_is_main_frame(frame)) {
      main_frame_->Bind(frame);
      return main_frame_;
    }
    auto id = static_cast<int64_t>(webkit_frame_get_id(frame));
    auto& slot = frames_[id];
    if (!slot) {
      slot = new RenderFrame(this, false);
      slot->Bind(frame);
    }
    return slot;
  }

  // The engine releases a document's context before the next one is made, and
  // when its frame or page goes away.
  void ReleaseContextOf(const CefRefPtr<RenderFrame>& frame) {
    CefRefPtr<CefV8Context> old = frame->context();
    // Page hide, a new window object, and the end of a frame or page can lead here for the same
    // context. The first call clears the frame's pointer, so later ones return at this test and
    // OnContextReleased is sent once per context.
    if (!old || !old->IsValid()) return;
    if (M().handler) {
      // The handler runs with the context entered and still valid; ReleaseContext comes after it,
      // so the program can do its last script work here. Enter and Exit must stay paired.
      old->Enter();
      M().handler->OnContextReleased(this, frame.get(), old);
      old->Exit();
    }
    ReleaseContext(old);
    frame->context() = nullptr;
  }

  // Called while the WebKitFrame is being finalized. The counted copy matters: erasing the map
  // entry may drop the last other reference while the argument is in use. A main frame is neither
  // reported nor removed, because its object can be bound to another WebKitFrame.
  void FrameGone(RenderFrame* frame) {
    CefRefPtr<RenderFrame> keep = frame;
    ReleaseContextOf(keep);
    if (page_ && !frame->IsMain())
      SendLayerMessage(page_, "FrameGone", g_variant_new_tuple(nullptr, 0), std::string(), false, frame->GetIdentifier());
    if (!frame->IsMain()) frames_.erase(frame->GetIdentifier());
  }

  void PageGone() {
    // Cleared first, so a message sent by a handler during the releases below is dropped in
    // SendProcessMessage instead of going to a finalized page. The frames are let go last, so
    // OnBrowserDestroyed can still look them up.
    page_ = nullptr;
    for (auto& [id, f] : frames_) ReleaseContextOf(f);
    ReleaseContextOf(main_frame_);
    if (M().handler) M().handler->OnBrowserDestroyed(this);
    frames_.clear();
    main_frame_->Unbind();
  }

 private:
  WebKitWebPage* page_;
  int id_ = -1;
  CefRefPtr<RenderFrame> main_frame_;
  std::map<int64_t, CefRefPtr<RenderFrame>> frames_;
  IMPLEMENT_REFCOUNTING(RenderBrowser);
};

CefRefPtr<CefBrowser> RenderFrame::GetBrowser() { return browser_; }

void RenderFrame::OnFrameGone(gpointer data, GObject*) {
  auto* self = static_cast<RenderFrame*>(data);
  // GObject has already taken the weak reference off when it calls back, so the pointer is just
  // cleared; Unbind would try to remove a reference that no longer exists.
  self->frame_ = nullptr;
  self->browser_->FrameGone(self);
}

// Sends a program message to the UI process with the identity of the calling document. Invalidate
// marks a message as used, so a second attempt is logged and dropped. With no current context the
// sender stays this frame and both origins are empty.
void RenderFrame::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  if (!message || target != PID_BROWSER || !browser_->page()) return;
  if (!message->IsValid()) {
    cef_layer::LayerWarn("engine: the message {} was sent already", message->GetName().ToString());
    return;
  }
  message->Invalidate();
  // The sender is the document whose script is running now (the bridge sends
  // through the main frame whatever frame called), named by its own security
  // origin: its frame's URL may name a navigation that never loaded a page.
  CefRefPtr<CefFrame> sender = this;
  std::string origin, top;
  if (CefRefPtr<CefV8Context> current = CefV8Context::GetCurrentContext()) {
    if (CefRefPtr<CefFrame> f = current->GetFrame()) sender = f;
    origin = current->GetSecurityOrigin().ToString();
    top = current->GetTopOrigin().ToString();
  }
  // The identifier crosses as an unsigned number: an unbound frame's -1 travels as
  // 18446744073709551615, and the UI side's cast turns it back into -1.
  GVariant* params = WrapWithSender(ListToTuple(message->GetArgumentList()), origin, top, sender->IsMain(),
                                    static_cast<std::uint64_t>(sender->GetIdentifier()));
  WebKitUserMessage* m = webkit_user_message_new(message->GetName().ToString().c_str(), params);
  webkit_web_page_send_message_to_view(browser_->page(), m, nullptr, nullptr, nullptr);
}

void SendLayerMessage(WebKitWebPage* page, const char* what, GVariant* tuple, const std::string& url, bool main_frame,
                      int64_t frame_id) {
  std::string name = std::string(kLayerMessagePrefix) + what;
  GVariant* params = WrapWithSender(tuple, url, std::string(), main_frame, static_cast<std::uint64_t>(frame_id));
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(name.c_str(), params), nullptr, nullptr, nullptr);
}

std::string UriOf(WebKitFrame* frame) {
  const char* uri = frame ? webkit_frame_get_uri(frame) : nullptr;
  return uri ? uri : "";
}

// The layer's own script world, invisible to pages: its listeners report a
// frame's load and its page's going away.
WebKitScriptWorld* PrivateWorld() {
  static WebKitScriptWorld* world = webkit_script_world_new_with_name("cef-layer");
  return world;
}

// The cast holds because OnPageCreated, which alone fills the map, stores a RenderBrowser. The
// result is not counted, so signal handlers take a reference before running program code.
RenderBrowser* BrowserOf(WebKitWebPage* page) {
  auto it = M().browsers.find(webkit_web_page_get_id(page));
  return it == M().browsers.end() ? nullptr : static_cast<RenderBrowser*>(it->second.get());
}

// What a native function of the private world remembers. It holds numbers instead of pointers
// because the script engine may keep the function longer than the page or frame lives; a stale key
// then finds nothing.
struct FrameKey {
  guint64 page_id;
  int64_t frame_id;
};
void FreeKey(gpointer key) { delete static_cast<FrameKey*>(key); }

// A private-world native: (page id, frame id) of its document's frame.
CefRefPtr<RenderFrame> FrameOfKey(const FrameKey* key, RenderBrowser** browser_out) {
  auto it = M().browsers.find(key->page_id);
  if (it == M().browsers.end()) return nullptr;
  auto* browser = static_cast<RenderBrowser*>(it->second.get());
  *browser_out = browser;
  CefRefPtr<CefFrame> f = browser->GetFrame(key->frame_id);
  return f ? static_cast<RenderFrame*>(f.get()) : nullptr;
}

void OnFrameLoaded(FrameKey* key) {
  RenderBrowser* browser = nullptr;
  CefRefPtr<RenderFrame> f = FrameOfKey(key, &browser);
  if (!f || !browser->page() || f->IsMain()) return;
  SendLayerMessage(browser->page(), "FrameLoadEnd", g_variant_new_tuple(nullptr, 0), UriOf(f->frame()), false,
                   f->GetIdentifier());
}

// Releases the context while the old document is going away. When the next window object arrives,
// OnWindowObjectCleared asks for the same release and finds nothing left to do.
void OnFramePageHide(FrameKey* key) {
  RenderBrowser* browser = nullptr;
  CefRefPtr<RenderFrame> f = FrameOfKey(key, &browser);
  if (f) browser->ReleaseContextOf(f);
}

class FocusedNode : public CefDOMNode {
 public:
  explicit FocusedNode(bool editable) : editable_(editable) {}
  bool IsEditable() override { return editable_; }

 private:
  bool editable_;
  IMPLEMENT_REFCOUNTING(FocusedNode);
};

// focus(kind): 0 no element has the focus, 1 a non-editable one, 2 an
// editable one.
void OnFrameFocus(double kind, FrameKey* key) {
  RenderBrowser* browser = nullptr;
  CefRefPtr<RenderFrame> f = FrameOfKey(key, &browser);
  if (!f || !M().handler) return;
  CefRefPtr<CefDOMNode> node = kind > 0 ? new FocusedNode(kind > 1) : nullptr;
  M().handler->OnFocusedNodeChanged(browser, f.get(), node);
}

// Only the engine's own events count: page script can dispatch a `load` or
// `pagehide` of its own, which are not trusted.
constexpr const char* kPrivateScript =
    "(function(loaded, hidden, focus) {\n"
    "  if (document.readyState === 'complete') loaded();\n"
    "  else window.addEventListener('load', function(e) { if (e.isTrusted) loaded(); });\n"
    "  window.addEventListener('pagehide', function(e) { if (e.isTrusted) hidden(); });\n"
    "  var plain = ['button', 'checkbox', 'radio', 'submit', 'reset', 'image', 'file', 'hidden', 'range', 'color'];\n"
    "  function kind(e) {\n"
    "    if (!e || e === document.body || e === document.documentElement) return 0;\n"
    "    var tag = (e.tagName || '').toLowerCase();\n"
    "    if (tag === 'input') return plain.indexOf((e.type || '').toLowerCase()) < 0 ? 2 : 1;\n"
    "    if (tag === 'textarea' || e.isContentEditable || e.getAttribute('role') === 'textbox') return 2;\n"
    "    return 1;\n"
    "  }\n"
    "  document.addEventListener('focusin', function() { focus(kind(document.activeElement)); }, true);\n"
    "  document.addEventListener('focusout', function(e) { if (!e.relatedTarget) focus(0); }, true);\n"
    // Reading a child frame's window here makes its proxy in this world, so the
    // layer learns of frames whose documents run no script.
    "  function watch(el) { try { void el.contentWindow; } catch (e) {} }\n"
    "  function scan(root) {\n"
    "    if (root.tagName === 'IFRAME' || root.tagName === 'FRAME') watch(root);\n"
    "    if (!root.querySelectorAll) return;\n"
    "    var list = root.querySelectorAll('iframe,frame');\n"
    "    for (var i = 0; i < list.length; i++) watch(list[i]);\n"
    "  }\n"
    "  scan(document);\n"
    "  new MutationObserver(function(records) {\n"
    "    for (var i = 0; i < records.length; i++)\n"
    "      for (var j = 0; j < records[i].addedNodes.length; j++) scan(records[i].addedNodes[j]);\n"
    "  }).observe(document, {childList: true, subtree: true});\n"
    "})";

void OnPrivateWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  RenderBrowser* browser = BrowserOf(page);
  if (!browser) return;
  CefRefPtr<CefBrowser> keep = browser;
  CefRefPtr<RenderFrame> f = browser->FrameFor(frame);
  std::string uri = UriOf(frame);
  // A new sub-frame at about:blank is skipped once. If it loads about:blank again later,
  // reported_document is already true and the start is sent. A first document with another address
  // is sent at once.
  bool initial_empty = !f->IsMain() && !f->reported_document && (uri.empty() || uri == "about:blank");
  f->reported_document = true;
  if (!initial_empty) {
    // Main-frame documents only tell the UI side the main frame's identifier;
    // its load events come from the UI process.
    SendLayerMessage(page, "FrameLoadStart", g_variant_new_tuple(nullptr, 0), uri, f->IsMain(), f->GetIdentifier());
  }
  JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, world);
  // Evaluating gives just the function; its body runs in the call below. FrameLoadStart has to be
  // sent before that, because a document that is already complete calls loaded() during the call
  // and so sends FrameLoadEnd at once.
  JSCValue* fn = jsc_context_evaluate(js, kPrivateScript, -1);
  auto make = [&](void (*callback)(FrameKey*)) {
    // A fresh key per function: FreeKey is its destroy notifier, so a shared key would be deleted
    // twice.
    auto* key = new FrameKey{webkit_web_page_get_id(page), f->GetIdentifier()};
    return jsc_value_new_function(js, nullptr, G_CALLBACK(callback), key, FreeKey, G_TYPE_NONE, 0);
  };
  JSCValue* loaded = make(OnFrameLoaded);
  JSCValue* hidden = make(OnFramePageHide);
  // The user data follows the script's arguments, which is why OnFrameFocus takes the number first
  // and the key last.
  JSCValue* focus = jsc_value_new_function(js, nullptr, G_CALLBACK(OnFrameFocus),
                                           new FrameKey{webkit_web_page_get_id(page), f->GetIdentifier()}, FreeKey,
                                           G_TYPE_NONE, 1, G_TYPE_DOUBLE);
  if (fn && jsc_value_is_function(fn)) {
    JSCValue* r = jsc_value_function_call(fn, JSC_TYPE_VALUE, loaded, JSC_TYPE_VALUE, hidden, JSC_TYPE_VALUE, focus,
                                          G_TYPE_NONE);
    g_clear_object(&r);
  }
  g_clear_object(&focus);
  if (JSCException* e = jsc_context_get_exception(js)) {
    cef_layer::LayerWarn("engine: the layer's frame script threw: {}", jsc_exception_get_message(e));
    jsc_context_clear_exception(js);
  }
  g_clear_object(&loaded);
  g_clear_object(&hidden);
  g_clear_object(&fn);
  g_object_unref(js);
}

// The serialized security origins of the frame's document and of its page's
// top-level document (the last of the document's ancestor origins), read in
// the layer's own world, whose objects page script cannot reach. Reading them
// makes that world's window proxy the first time, which installs the layer's
// listeners for this and every later document of the frame.
struct DocumentOrigins {
  std::string own;
  std::string top;
};
// ancestorOrigins lists the parent first and the top-level document last. For an inner frame in a
// middle frame of an outer page the list is middle, outer, so the pair is inner and outer. A
// top-level document has no ancestors and gives its own origin twice.
constexpr const char* kOriginsScript =
    "(function() {\n"
    "  var above = location.ancestorOrigins;\n"
    "  return [origin, above && above.length ? above[above.length - 1] : origin];\n"
    "})()";

std::string StringAt(JSCValue* array, guint index) {
  JSCValue* item = jsc_value_object_get_property_at_index(array, index);
  std::string out;
  if (item && jsc_value_is_string(item)) {
    char* text = jsc_value_to_string(item);
    out = text ? text : "";
    g_free(text);
  }
  g_clear_object(&item);
  return out;
}

DocumentOrigins ReadDocumentOrigins(WebKitFrame* frame) {
  JSCContext* own = webkit_frame_get_js_context_for_script_world(frame, PrivateWorld());
  JSCValue* pair = jsc_context_evaluate(own, kOriginsScript, -1);
  DocumentOrigins out;
  if (pair && jsc_value_is_array(pair)) {
    out.own = StringAt(pair, 0);
    out.top = StringAt(pair, 1);
  }
  jsc_context_clear_exception(own);
  g_clear_object(&pair);
  g_object_unref(own);
  return out;
}

// Sets up the program's script context for a new document. The order counts: release the old
// context, read the origins, record the new context, install the extensions, then tell the
// handler.
void OnWindowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  RenderBrowser* browser = BrowserOf(page);
  if (!browser) return;
  CefRefPtr<CefBrowser> keep = browser;
  CefRefPtr<RenderFrame> f = browser->FrameFor(frame);
  // The assignment below overwrites the frame's pointer, so a context still held here would vanish
  // without its OnContextReleased.
  browser->ReleaseContextOf(f);
  DocumentOrigins origins = ReadDocumentOrigins(frame);
  JSCContext* js = webkit_frame_get_js_context(frame);
  f->context() = RecordContext(js, browser, f.get(), origins.own, origins.top);
  g_object_unref(js);
  CefRefPtr<CefV8Context> context = f->context();
  auto& handler = M().handler;
  // With no handler the extensions go in unconditionally; otherwise the handler decides. They come
  // before OnContextCreated so that the handler finds them in place.
  if (!handler || handler->AllowExtensionsInContext(browser, f.get(), context)) InstallExtensions(context);
  if (handler && context) {
    context->Enter();
    handler->OnContextCreated(browser, f.get(), context);
    context->Exit();
  }
}

// Messages from the UI process carry the bare tuple, without a sender. Layer commands end here,
// and the rest goes to the program's handler under the main frame. TRUE tells WebKit the message
// was dealt with.
gboolean OnPageMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  RenderBrowser* browser = BrowserOf(page);
  if (!browser) return TRUE;
  CefRefPtr<CefBrowser> keep = browser;
  std::string name = webkit_user_message_get_name(message);
  if (name == std::string(kLayerMessagePrefix) + "RunScript") {
    GVariant* p = webkit_user_message_get_parameters(message);
    if (p && g_variant_is_of_type(p, G_VARIANT_TYPE("(tssu)"))) {
      guint64 id = 0;
      const char *code = nullptr, *url = nullptr;
      guint32 line = 0;
      g_variant_get(p, "(t&s&su)", &id, &code, &url, &line);
      // An unknown frame has gone: nothing to run.
      if (CefRefPtr<CefFrame> f = browser->GetFrame(static_cast<int64_t>(id)))
        f->ExecuteJavaScript(CefString(code), CefString(url), static_cast<int>(line));
    }
    return TRUE;
  }
  if (name.rfind(kLayerMessagePrefix, 0) == 0) return TRUE;
  CefRefPtr<CefListValue> args = TupleToList(webkit_user_message_get_parameters(message));
  if (!args) {
    cef_layer::LayerWarn("engine: dropped the message {} with an element of unknown type", name);
    return TRUE;
  }
  CefRefPtr<CefProcessMessage> msg = CefProcessMessage::Create(CefString(name));
  for (std::size_t i = 0; i < args->GetSize(); ++i) msg->GetArgumentList()->SetValue(i, args->GetValue(i));
  msg->GetArgumentList()->SetReadOnly();
  if (M().handler) M().handler->OnProcessMessageReceived(browser, browser->GetMainFrame(), PID_BROWSER, msg);
  return TRUE;
}

void OnPageGone(gpointer data, GObject*) {
  auto id = static_cast<guint64>(reinterpret_cast<guintptr>(data));
  auto it = M().browsers.find(id);
  if (it == M().browsers.end()) return;
  // The reference is taken before the erase, which may drop the last one. The entry goes before
  // PageGone runs, so whatever looks up this page id during the teardown finds no browser.
  CefRefPtr<CefBrowser> browser = it->second;
  M().browsers.erase(it);
  static_cast<RenderBrowser*>(browser.get())->PageGone();
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  guint64 id = webkit_web_page_get_id(page);
  CefRefPtr<CefBrowser> browser = new RenderBrowser(page);
  M().browsers[id] = browser;
  // The page id travels in place of the pointer, since the page object is already being finalized
  // when OnPageGone is called.
  g_object_weak_ref(G_OBJECT(page), OnPageGone, reinterpret_cast<gpointer>(static_cast<guintptr>(id)));
  g_signal_connect(page, "user-message-received", G_CALLBACK(OnPageMessage), nullptr);
  if (M().handler) M().handler->OnBrowserCreated(browser, CefDictionaryValue::Create());
}

class Registrar : public CefSchemeRegistrar {
 public:
  bool AddCustomScheme(const CefString&, int) override { return true; }
};

}  // namespace
}  // namespace cef_layer

// WebKit's entry point for the module. It checks the start data, prepares the log and the
// program's handler, and connects the signals last, so the first page finds the handler in place.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
  using namespace cef_layer;
  auto* data = const_cast<GVariant*>(user_data);
  guint32 version = 0;
  // Without data, or without the key, version stays 0 and is logged as such. Returning here
  // connects no signal, so the process goes on without pages, frames or contexts being tracked.
  if (!data || !g_variant_lookup(data, "layer-version", "u", &version) || version != kLayerVersion) {
    cef_layer::LayerError("engine: web-process module of layer version {} refuses start data of version {}", kLayerVersion,
                  version);
    return;
  }
  MarkMainThread();
  const char* log_file = nullptr;
  if (g_variant_lookup(data, "log-file", "&s", &log_file) && log_file) OpenLayerLog(log_file);
  LayerInfo("engine: web-process module of layer {} started", kLayerVersion);
  CefRefPtr<CefListValue> extra = CefListValue::Create();
  if (GVariant* list = g_variant_lookup_value(data, "render-extra-info", G_VARIANT_TYPE("av"))) {
    extra = VariantArrayToList(list);
    g_variant_unref(list);
  }
  Module& m = M();
  m.app = CefCreateRenderProcessApp();
  if (m.app) {
    Registrar registrar;
    m.app->OnRegisterCustomSchemes(&registrar);
    m.handler = m.app->GetRenderProcessHandler();
  }
  if (m.handler) {
    m.handler->OnRenderThreadCreated(extra);
    // Extension registration is open just while OnWebKitInitialized runs, and closed again before
    // the signals for pages are connected.
    SetExtensionRegistrationOpen(true);
    m.handler->OnWebKitInitialized();
    SetExtensionRegistrationOpen(false);
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnWindowObjectCleared),
                   nullptr);
  g_signal_connect(PrivateWorld(), "window-object-cleared", G_CALLBACK(OnPrivateWindowObjectCleared), nullptr);
}
