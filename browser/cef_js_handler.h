// The native behind the page entry points external.CallRequest and the
// extension's `call` and `register`.
#pragma once

#include <memory>

#include "browser/cef_js_bridge.h"
#include "platform/cef/cef_v8.h"

class CefJSHandler : public CefV8Handler {
 public:
  void AttachJSBridge(std::shared_ptr<CefJSBridge> bridge) { bridge_ = std::move(bridge); }

  // Never sets a return value; every failure sets `exception` and returns
  // false (not handled).
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  bool ExecuteCallRequest(const CefV8ValueList& arguments, CefString& exception);

  std::shared_ptr<CefJSBridge> bridge_;
  IMPLEMENT_REFCOUNTING(CefJSHandler);
};
