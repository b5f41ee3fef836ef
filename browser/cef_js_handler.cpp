/*
 * Turns script calls from a page into bridge calls. Execute picks the entry point by name, checks
 * the argument types and hands the native's name, its params and the page's callbacks to the
 * CefJSBridge. Nothing comes back through the return value: a native's answer reaches the page
 * later, through the callbacks the bridge keeps. AttachJSBridge has to come first, since without a
 * bridge a well-formed call fails just as a refused one does.
 */
#include "browser/cef_js_handler.h"

#include <fmt/format.h>

namespace {

CefString FailedToCall(const CefString& name) {
  return CefString(fmt::format("Failed to call function {}.", name.ToString()));
}

}  // namespace

// Checks the members in order and stops at the first bad one, so nothing is sent unless the whole
// request is well formed. `params` has to be a string already; its JSON is not parsed here.
bool CefJSHandler::ExecuteCallRequest(const CefV8ValueList& arguments, CefString& exception) {
  if (arguments.size() != 1 || !arguments[0] || !arguments[0]->IsObject()) {
    exception = "Invalid arguments; expecting a single object";
    return false;
  }
  CefRefPtr<CefV8Value> request = arguments[0];
  CefRefPtr<CefV8Value> fn_name = request->GetValue(CefString("fnName"));
  if (!fn_name || !fn_name->IsString()) {
    exception = "Invalid arguments; object member 'fnName' is required and must have type string";
    return false;
  }
  CefRefPtr<CefV8Value> params = request->GetValue(CefString("params"));
  if (!params || !params->IsString()) {
    exception = "Invalid arguments; object member 'params' is required and must have type JSON string";
    return false;
  }
  CefRefPtr<CefV8Value> on_success;
  // HasValue separates a member left out, which is accepted and stays null, from one present with
  // a wrong type, which is an error. An explicit null therefore fails. onFailure follows the same
  // rule.
  if (request->HasValue(CefString("onSuccess"))) {
    on_success = request->GetValue(CefString("onSuccess"));
    if (!on_success || !on_success->IsFunction()) {
      exception = "Invalid arguments; object member 'onSuccess' must have type function";
      return false;
    }
  }
  CefRefPtr<CefV8Value> on_failure;
  if (request->HasValue(CefString("onFailure"))) {
    on_failure = request->GetValue(CefString("onFailure"));
    if (!on_failure || !on_failure->IsFunction()) {
      exception = "Invalid arguments; 'onFailure' must have type function";
      return false;
    }
  }
  CefString name = fn_name->GetStringValue();
  // False covers several refusals in the bridge, such as an origin not on its list or a NUL in the
  // name; the page sees one text for them all.
  if (!bridge_ || !bridge_->CallRequest(name, params->GetStringValue(), on_success, on_failure)) {
    exception = FailedToCall(name);
    return false;
  }
  return true;
}

// CallRequest is dispatched before the argument count is tested because it takes exactly one
// argument, while the other entry points need at least two.
bool CefJSHandler::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                           CefRefPtr<CefV8Value>&, CefString& exception) {
  std::string fn = name.ToString();
  if (fn == "CallRequest") return ExecuteCallRequest(arguments, exception);
  if (arguments.size() < 2) {
    exception = "Invalid arguments.";
    return false;
  }
  // The index is tested first, so asking for a third argument of a two-argument call gives false
  // instead of reading past the end.
  auto is_string = [&](std::size_t i) { return i < arguments.size() && arguments[i] && arguments[i]->IsString(); };
  auto is_function = [&](std::size_t i) {
    return i < arguments.size() && arguments[i] && arguments[i]->IsFunction();
  };
  if (fn == "call") {
    CefString native, params;
    CefRefPtr<CefV8Value> callback;
    // The params may be left out: call("f", cb) sends "{}", while call("f", "{\"a\":1}", cb) sends
    // the given text.
    if (is_string(0) && is_function(1)) {
      native = arguments[0]->GetStringValue();
      params = "{}";
      callback = arguments[1];
    } else if (is_string(0) && is_string(1) && is_function(2)) {
      native = arguments[0]->GetStringValue();
      params = arguments[1]->GetStringValue();
      callback = arguments[2];
    } else {
      exception = "Invalid arguments.";
      return false;
    }
    if (!bridge_ || !bridge_->CallCppFunction(native, params, callback)) {
      exception = FailedToCall(native);
      return false;
    }
    return true;
  }
  if (fn == "register") {
    if (!is_string(0) || !is_function(1)) {
      exception = "Invalid arguments.";
      return false;
    }
    // With `replace` false, a second registration of a name in the same frame fails until the
    // context that made the first is released.
    if (!bridge_ || !bridge_->RegisterJSFunction(arguments[0]->GetStringValue(), arguments[1], false)) {
      exception = "Failed to register function.";
      return false;
    }
    return true;
  }
  return false;
}
