// Browser side of the script bridge.
#include "browser/cef_js_bridge.h"

#include <atomic>

#include "browser/bridge_messages.h"
#include "browser/catalogue_origins.h"
#include "browser/ui_tasks.h"
#include "platform/cef/cef_json.h"
#include "platform/log/log.h"

namespace {

using browser::kFunctionDoesNotExist;

// A null browser drops the message quietly. The reply goes to the browser's main frame, whichever
// frame made the call; the callback id it carries is what ties it to that call.
void SendToPage(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefProcessMessage>& message) {
  if (browser) browser->GetMainFrame()->SendProcessMessage(PID_RENDERER, message);
}

// Uses the same three slots as a real reply: callback id, error flag, text. The caller passes the
// message name its successful reply would have used.
void SendFailure(const char* message_name, int id, const CefRefPtr<CefBrowser>& browser) {
  CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create(CefString(message_name));
  CefRefPtr<CefListValue> args = reply->GetArgumentList();
  args->SetInt(0, id);
  args->SetBool(1, true);
  args->SetString(2, CefString(kFunctionDoesNotExist));
  SendToPage(browser, reply);
}

// A "GetSoftState" answer for a program in no list: both members read 0 under
// the engine's typed getters (an int member only).
bool IsIdleSoftState(const std::string& json) {
  // Text that does not parse, or parses to something other than a dictionary, is not idle and
  // still goes to the page. {"state":0,"progress":0} is idle and so is {}, as GetInt gives 0 for
  // an absent member; {"state":0,"progress":40} is not.
  CefRefPtr<CefValue> value = CefParseJSON(json.data(), json.size(), JSON_PARSER_RFC);
  if (!value || value->GetType() != VTYPE_DICTIONARY) return false;
  CefRefPtr<CefDictionaryValue> dict = value->GetDictionary();
  return dict->GetInt(CefString("state")) == 0 && dict->GetInt(CefString("progress")) == 0;
}

// Both origins have to pass. Only a refusal for origin is logged here: the callers test for a
// missing native first, so that case never gets this far.
bool CallerAllowed(const CefString& caller_origin, const CefString& caller_top_origin, const CefString& name) {
  if (browser::IsCatalogueSender(caller_origin.ToString()) && browser::IsCatalogueSender(caller_top_origin.ToString()))
    return true;
  logkit::Warn("browser: native {} refused to a page of {} under a page of {}", name.ToString(),
               caller_origin.ToString(), caller_top_origin.ToString());
  return false;
}

}  // namespace

// Returns a copy, so the lock is released before the native runs and a native may itself register
// others without deadlocking. An empty function means not found.
CppFunction CefJSBridge::FindNative(const CefString& name, int browser_id, bool or_global) {
  std::lock_guard<std::mutex> hold(natives_lock_);
  auto it = natives_.find({name, browser_id});
  // A browser's own entry wins over the global one. For browser 7 with or_global set, {name, 7} is
  // tried first and {name, -1} only when that is absent.
  if (it == natives_.end() && or_global) it = natives_.find({name, -1});
  return it == natives_.end() ? CppFunction() : it->second;
}

// The same name can be held once per browser and once globally, as the identifier is part of the
// key. False means the key was taken and `replace` was not set; the older function then stays.
bool CefJSBridge::RegisterCppFunction(const CefString& name, CppFunction function, CefRefPtr<CefBrowser> browser,
                                      bool replace) {
  int id = browser ? browser->GetIdentifier() : -1;
  std::lock_guard<std::mutex> hold(natives_lock_);
  auto key = std::make_pair(name, id);
  if (!replace && natives_.count(key)) return false;
  natives_[key] = std::move(function);
  return true;
}

// Looks only at natives registered for this very browser, without the global fallback that
// ExecuteCppFunction has. True says the native was posted, not that it has run or replied.
bool CefJSBridge::ExecuteCppCallRequest(const CefString& name, const CefString& params, int page_callback_id,
                                        CefRefPtr<CefBrowser> browser, const CefString& caller_origin,
                                        const CefString& caller_top_origin) {
  CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create(CefString(browser::kCallRequestMessage));
  CppFunction native = FindNative(name, browser ? browser->GetIdentifier() : -1, false);
  // A missing native and a refused origin give the page the same failure text; only the log tells
  // them apart.
  if (!native || !CallerAllowed(caller_origin, caller_top_origin, name)) {
    SendFailure(browser::kCallRequestMessage, page_callback_id, browser);
    return false;
  }
  // The posted task runs after this method may have returned, so it captures its own copies
  // instead of the reference parameters.
  std::string params_text = params.ToString();
  std::string native_name = name.ToString();
  browser::PostUiTask([native, params_text, native_name, reply, page_callback_id, browser] {
    // A native calls back at most once; a second call sends nothing.
    auto replied = std::make_shared<std::atomic<bool>>(false);
    native(params_text, [native_name, reply, page_callback_id, browser, replied](bool, const std::string& json) {
      // exchange returns the earlier value: the first reply reads false and goes on, a later one
      // reads true and stops. The flag sits behind a shared_ptr so that copies of the reply
      // callback share it.
      if (replied->exchange(true)) return;
      if (native_name == "GetSoftState" && IsIdleSoftState(json)) {
        // The page gets no reply for this call; the render side is told so
        // that the call does not stay pending for the life of the page.
        CefRefPtr<CefProcessMessage> cancel = CefProcessMessage::Create(CefString(browser::kCancelCallRequestMessage));
        cancel->GetArgumentList()->SetInt(0, page_callback_id);
        SendToPage(browser, cancel);
        return;
      }
      CefRefPtr<CefListValue> args = reply->GetArgumentList();
      args->SetInt(0, page_callback_id);
      // The native's own flag is ignored on this path, so a native has to report its errors inside
      // the JSON.
      args->SetBool(1, false);
      args->SetString(2, CefString(json));
      SendToPage(browser, reply);
    });
  });
  return true;
}

// Works like ExecuteCppCallRequest with three differences: a global native is accepted, the
// native's flag is passed on, and a "GetSoftState" answer gets no special handling.
bool CefJSBridge::ExecuteCppFunction(const CefString& name, const CefString& params, int page_callback_id,
                                     CefRefPtr<CefBrowser> browser, const CefString& caller_origin,
                                     const CefString& caller_top_origin) {
  CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create(CefString(browser::kExecuteJsCallbackMessage));
  CppFunction native = FindNative(name, browser ? browser->GetIdentifier() : -1, true);
  if (!native || !CallerAllowed(caller_origin, caller_top_origin, name)) {
    SendFailure(browser::kExecuteJsCallbackMessage, page_callback_id, browser);
    return false;
  }
  std::string params_text = params.ToString();
  browser::PostUiTask([native, params_text, reply, page_callback_id, browser] {
    auto replied = std::make_shared<std::atomic<bool>>(false);
    native(params_text, [reply, page_callback_id, browser, replied](bool flag, const std::string& json) {
      if (replied->exchange(true)) return;
      CefRefPtr<CefListValue> args = reply->GetArgumentList();
      args->SetInt(0, page_callback_id);
      // This is the slot where SendFailure puts true, so a native that passes true is reporting an
      // error.
      args->SetBool(1, flag);
      args->SetString(2, CefString(json));
      SendToPage(browser, reply);
    });
  });
  return true;
}

bool CefJSBridge::ExecuteCppCallback(int native_callback_id, const CefString& json) {
  std::function<void(const std::string&)> callback;
  {
    // The lock covers only the lookup and the copy. The callback runs later in a posted task, so
    // it can take this lock itself.
    std::lock_guard<std::mutex> hold(native_callbacks_lock_);
    auto it = native_callbacks_.find(native_callback_id);
    if (it == native_callbacks_.end()) return false;
    callback = it->second;
  }
  std::string text = json.ToString();
  browser::PostUiTask([callback, text] { callback(text); });
  return true;
}
