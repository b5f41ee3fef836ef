// ClientApp, render-process side: the page entry points of the bridge.
#include "browser/bridge_messages.h"
#include "browser/catalogue_origins.h"
#include "browser/cef_js_handler.h"
#include "browser/client_app.h"
#include "platform/cef/cef_v8.h"

// Publishes its page-visible names as properties of `this`, never with a
// top-level declaration, so it runs the same whether the engine treats its
// top level as global code or as a function body.
const char* const ClientApp::kExtensionCode =
    "if (!this.NimCefWebInstance)\n"
    "  this.NimCefWebInstance = {};\n"
    "(function() {\n"
    "  NimCefWebInstance.call = function(functionName, first, second) {\n"
    "    native function call();\n"
    "    if (typeof first === 'function')\n"
    "      return call(functionName, first);\n"
    "    return call(functionName, JSON.stringify(first), second);\n"
    "  };\n"
    "  NimCefWebInstance.register = function(functionName, callback) {\n"
    "    native function register();\n"
    "    return register(functionName, callback);\n"
    "  };\n"
    "})();\n";

// Run in a catalogue document before any of its own script: the setter of
// `document.domain` throws, so the document cannot relax its origin and let a
// page of another port of its host (relaxed the same way) reach its natives.
// Every catalogue document, its child frames' included, gets this when its
// window object is made, so no other realm of the catalogue's origin holds
// the original setter.
const char* const ClientApp::kLockDomainCode =
    "(function() {\n"
    "  var d = Object.getOwnPropertyDescriptor(Document.prototype, 'domain');\n"
    "  if (!d || !d.configurable) return;\n"
    "  Object.defineProperty(Document.prototype, 'domain', {\n"
    "    configurable: false, enumerable: d.enumerable, get: d.get,\n"
    "    set: function() { throw new DOMException('The document cannot change its domain.', 'SecurityError'); }\n"
    "  });\n"
    "})();\n";

void ClientApp::EnsureBridge() {
  if (bridge_) return;
  bridge_ = std::make_shared<CefJSBridge>();
  bridge_->SetPageOrigins(trusted_origins_);
}

bool ClientApp::IsTrustedContext(const CefRefPtr<CefV8Context>& context) const {
  return context && browser::IsListedOrigin(context->GetSecurityOrigin().ToString(), trusted_origins_) &&
         browser::IsListedOrigin(context->GetTopOrigin().ToString(), trusted_origins_);
}

void ClientApp::OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) {
  trusted_origins_.clear();
  for (std::size_t i = 0; extra_info && i < extra_info->GetSize(); ++i) {
    CefRefPtr<CefListValue> origins = extra_info->GetList(i);
    for (std::size_t j = 0; origins && j < origins->GetSize(); ++j)
      trusted_origins_.push_back(origins->GetString(j).ToString());
  }
  if (bridge_) bridge_->SetPageOrigins(trusted_origins_);
}

void ClientApp::OnWebKitInitialized() {
  CefRefPtr<CefJSHandler> handler = new CefJSHandler();
  EnsureBridge();
  handler->AttachJSBridge(bridge_);
  CefRegisterExtension(CefString("v8/extern"), CefString(kExtensionCode), handler.get());
}

void ClientApp::OnBrowserCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefDictionaryValue>) { EnsureBridge(); }

bool ClientApp::AllowExtensionsInContext(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                         CefRefPtr<CefV8Context> context) {
  return IsTrustedContext(context);
}

void ClientApp::OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context> context) {
  if (!IsTrustedContext(context)) return;
  CefRefPtr<CefV8Value> ignored;
  CefRefPtr<CefV8Exception> exception;
  context->Eval(CefString(kLockDomainCode), CefString(), 0, ignored, exception);
  CefRefPtr<CefJSHandler> handler = new CefJSHandler();
  EnsureBridge();
  handler->AttachJSBridge(bridge_);
  CefRefPtr<CefV8Value> global = context->GetGlobal();
  CefRefPtr<CefV8Value> external = CefV8Value::CreateObject(nullptr, nullptr);
  CefRefPtr<CefV8Value> call_request = CefV8Value::CreateFunction(CefString("CallRequest"), handler.get());
  if (!global || !external || !call_request) return;
  external->SetValue(CefString("CallRequest"), call_request, V8_PROPERTY_ATTRIBUTE_NONE);
  global->SetValue(CefString("external"), external, V8_PROPERTY_ATTRIBUTE_NONE);
}

void ClientApp::OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {
  if (!bridge_) return;
  // The frame's current context is the one being released.
  CefRefPtr<CefV8Context> current = frame ? frame->GetV8Context() : nullptr;
  bridge_->RemoveContextCallbacks(current ? current : context);
}

void ClientApp::OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, CefRefPtr<CefDOMNode> node) {
  bool editable = node && node->IsEditable();
  if (editable == last_node_is_editable_ || !browser) return;
  last_node_is_editable_ = editable;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(CefString(browser::kFocusedNodeChangedMessage));
  message->GetArgumentList()->SetBool(0, editable);
  browser->GetMainFrame()->SendProcessMessage(PID_BROWSER, message);
}

bool ClientApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, CefProcessId,
                                         CefRefPtr<CefProcessMessage> message) {
  if (!bridge_ || !message) return false;
  std::string name = message->GetName().ToString();
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  if (name == browser::kCallRequestMessage) {
    bridge_->ExecuteRequestCallback(args->GetInt(0), args->GetBool(1), args->GetString(2));
  } else if (name == browser::kCancelCallRequestMessage) {
    bridge_->CancelRequestCallback(args->GetInt(0));
  } else if (name == browser::kExecuteJsCallbackMessage) {
    bridge_->ExecuteJSCallback(args->GetInt(0), args->GetBool(1), args->GetString(2));
  } else if (name == browser::kCallJsFunctionMessage && browser) {
    int frame_id = args->GetInt(3);
    CefRefPtr<CefFrame> target = frame_id < 0 ? browser->GetMainFrame() : browser->GetFrame(frame_id);
    bridge_->ExecuteJSFunction(args->GetString(0), args->GetString(1), target, args->GetInt(2));
  }
  return false;
}
