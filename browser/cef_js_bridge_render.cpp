// Render side of the script bridge: the page's pending callbacks and page
// functions. Runs on the web process's main thread only.
#include "browser/bridge_messages.h"
#include "browser/catalogue_origins.h"
#include "browser/cef_js_bridge.h"
#include "platform/log/log.h"

namespace {

// JSON.parse or JSON.stringify of the context's own global JSON object.
CefRefPtr<CefV8Value> CallJson(const CefRefPtr<CefV8Context>& context, const char* method,
                               const CefRefPtr<CefV8Value>& argument) {
  CefRefPtr<CefV8Value> global = context->GetGlobal();  // none once the context is released
  CefRefPtr<CefV8Value> json = global ? global->GetValue(CefString("JSON")) : nullptr;
  CefRefPtr<CefV8Value> fn = json ? json->GetValue(CefString(method)) : nullptr;
  if (!fn || !fn->IsFunction()) return nullptr;
  return fn->ExecuteFunction(json, {argument});
}

int64_t FrameIdOf(const CefRefPtr<CefV8Context>& context) {
  CefRefPtr<CefFrame> frame = context ? context->GetFrame() : nullptr;
  return frame ? frame->GetIdentifier() : -1;
}

// Text the program can take as it stands: no NUL (its texts end there) and
// no lone surrogate (it has no UTF-8 form). Such a name or params would
// arrive as something else; the call is refused instead.
bool IsWholeText(const CefString& text) {
  const std::u16string units = text.ToString16();
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t u = units[i];
    if (u == 0) return false;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool CefJSBridge::SendCall(const CefString& name, const CefString& params, CefRefPtr<CefV8Value> on_success,
                           CefRefPtr<CefV8Value> on_failure) {
  int id = next_page_callback_id_;
  if (pending_success_.count(id)) return false;
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  // Without a browser the call could not be sent; nothing may stay pending.
  if (!browser) return false;
  // The calling document's own origin and its top-level document's, as the
  // layer recorded them when the document's window object was made; the
  // program checks them again.
  std::string origin = context->GetSecurityOrigin().ToString();
  std::string top = context->GetTopOrigin().ToString();
  if (!browser::IsListedOrigin(origin, page_origins_) || !browser::IsListedOrigin(top, page_origins_)) {
    logkit::Warn("browser: call {} refused to a document of {} under a page of {}", name.ToString(), origin, top);
    return false;
  }
  if (!IsWholeText(name) || !IsWholeText(params)) {
    logkit::Warn("browser: call refused: its name or params hold a NUL or a lone surrogate");
    return false;
  }
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(CefString(browser::kCallRequestMessage));
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(0, name);
  args->SetString(1, params);
  args->SetInt(2, id);
  ++next_page_callback_id_;
  pending_success_[id] = {context, on_success};
  if (on_failure) pending_failure_[id] = {context, on_failure};
  browser->GetMainFrame()->SendProcessMessage(PID_BROWSER, message);
  return true;
}

bool CefJSBridge::CallRequest(const CefString& name, const CefString& params, CefRefPtr<CefV8Value> on_success,
                              CefRefPtr<CefV8Value> on_failure) {
  return SendCall(name, params, on_success, on_failure);
}

bool CefJSBridge::CallCppFunction(const CefString& name, const CefString& params, CefRefPtr<CefV8Value> callback) {
  return SendCall(name, params, callback, nullptr);
}

bool CefJSBridge::ExecuteRequestCallback(int page_callback_id, bool has_error, const CefString& json) {
  auto it = pending_success_.find(page_callback_id);
  if (it == pending_success_.end()) return false;
  Pending success = it->second;
  Pending failure;
  if (auto f = pending_failure_.find(page_callback_id); f != pending_failure_.end()) failure = f->second;
  // The call is answered now, whether or not anything is called.
  pending_success_.erase(it);
  pending_failure_.erase(page_callback_id);
  CefRefPtr<CefV8Context> context = success.first;
  if (!context || !context->IsValid() || !success.second) return false;
  context->Enter();
  if (has_error) {
    if (failure.second) failure.second->ExecuteFunction(nullptr, {CefV8Value::CreateInt(-1), CefV8Value::CreateString(json)});
  } else {
    success.second->ExecuteFunction(nullptr, {CefV8Value::CreateString(json)});
  }
  context->Exit();
  return true;
}

bool CefJSBridge::ExecuteJSCallback(int page_callback_id, bool has_error, const CefString& json) {
  auto it = pending_success_.find(page_callback_id);
  if (it == pending_success_.end()) return false;
  Pending success = it->second;
  pending_success_.erase(it);
  CefRefPtr<CefV8Context> context = success.first;
  if (!context || !context->IsValid() || !success.second) return false;
  context->Enter();
  CefRefPtr<CefV8Value> parsed = CallJson(context, "parse", CefV8Value::CreateString(json));
  if (!parsed) parsed = CefV8Value::CreateNull();
  success.second->ExecuteFunction(nullptr, {CefV8Value::CreateBool(has_error), parsed});
  context->Exit();
  return true;
}

bool CefJSBridge::CancelRequestCallback(int page_callback_id) {
  bool known = pending_success_.erase(page_callback_id) != 0;
  pending_failure_.erase(page_callback_id);
  return known;
}

bool CefJSBridge::RegisterJSFunction(const CefString& name, CefRefPtr<CefV8Value> function, bool replace) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  if (!context || !function) return false;
  auto key = std::make_pair(name, FrameIdOf(context));
  if (!replace && page_functions_.count(key)) return false;
  page_functions_[key] = {context, function};
  return true;
}

bool CefJSBridge::ExecuteJSFunction(const CefString& name, const CefString& json_params, CefRefPtr<CefFrame> frame,
                                    int native_callback_id) {
  if (!frame) return false;
  auto it = page_functions_.find({name, frame->GetIdentifier()});
  if (it == page_functions_.end()) return false;
  // The page code below may release the context, which erases the entry.
  CefRefPtr<CefV8Value> function = it->second.second;
  CefRefPtr<CefV8Context> context = frame->GetV8Context();
  if (!context || !context->IsValid()) return false;
  context->Enter();
  CefRefPtr<CefV8Value> arg = CallJson(context, "parse", CefV8Value::CreateString(json_params));
  CefRefPtr<CefV8Value> result = function->ExecuteFunction(nullptr, {arg ? arg : CefV8Value::CreateNull()});
  if (result && result->IsObject()) {
    CefRefPtr<CefV8Value> text = CallJson(context, "stringify", result);
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(CefString(browser::kExecuteCppCallbackMessage));
    message->GetArgumentList()->SetString(0, text ? text->GetStringValue() : CefString());
    message->GetArgumentList()->SetInt(1, native_callback_id);
    if (CefRefPtr<CefBrowser> browser = context->GetBrowser())
      browser->GetMainFrame()->SendProcessMessage(PID_BROWSER, message);
  }
  context->Exit();
  return true;
}

void CefJSBridge::RemoveContextCallbacks(CefRefPtr<CefV8Context> context) {
  if (!context) return;
  auto drop = [&context](auto& map) {
    for (auto it = map.begin(); it != map.end();) {
      if (it->second.first && it->second.first->IsSame(context)) it = map.erase(it);
      else ++it;
    }
  };
  drop(pending_success_);
  drop(pending_failure_);
  drop(page_functions_);
}
