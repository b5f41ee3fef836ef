// The engine application object: browser-process side (switches, cookieable
// schemes) and render-process side (the page entry points of the bridge).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browser/cef_js_bridge.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_browser.h"

class ClientApp : public CefApp, public CefBrowserProcessHandler, public CefRenderProcessHandler {
 public:
  // The extension "v8/extern": the page-visible object NimCefWebInstance.
  static const char* const kExtensionCode;
  // Run in every catalogue document first: it cannot relax its origin.
  static const char* const kLockDomainCode;

  // ---- CefApp ----
  void OnBeforeCommandLineProcessing(const CefString& process_type, CefRefPtr<CefCommandLine> command_line) override;
  void OnRegisterCustomSchemes(CefSchemeRegistrar* registrar) override;
  CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() override { return nullptr; }
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // ---- browser process ----
  void OnContextInitialized() override;
  // Hands the catalogue origins to every web process.
  void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) override;

  // ---- render process ----
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override;
  void OnWebKitInitialized() override;
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDictionaryValue> extra_info) override;
  bool AllowExtensionsInContext(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context) override;
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefDOMNode> node) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override;

  const std::vector<CefString>& cookieable_schemes() const { return cookieable_schemes_; }
  std::shared_ptr<CefJSBridge> bridge() const { return bridge_; }

 private:
  void EnsureBridge();
  // Only documents of the catalogue's origins whose top-level document is of
  // them too get the page entry points: by the documents' own security
  // origins, never their frames' URLs.
  bool IsTrustedContext(const CefRefPtr<CefV8Context>& context) const;

  std::shared_ptr<CefJSBridge> bridge_;
  std::vector<CefString> cookieable_schemes_;
  bool last_node_is_editable_ = false;
  std::vector<std::string> trusted_origins_;
  IMPLEMENT_REFCOUNTING(ClientApp);
};
