// The script bridge: page script calls the program's natives by name and gets
// their JSON replies. One class for both processes; each side uses its half.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_v8.h"

using CppReplyCallback = std::function<void(bool flag, const std::string& json)>;
using CppFunction = std::function<void(const std::string& params, CppReplyCallback reply)>;

class CefJSBridge : public std::enable_shared_from_this<CefJSBridge> {
 public:
  // ---- browser side (the program's process) ----

  // Keyed by (name, browser identifier; -1 without a browser).
  bool RegisterCppFunction(const CefString& name, CppFunction function, CefRefPtr<CefBrowser> browser,
                           bool replace = false);
  // A "CallRequest" from a page. `caller_origin` is the security origin of the
  // document that called (the message's sender) and `caller_top_origin` that
  // of its page's top-level document: only a catalogue document under a
  // catalogue page reaches a native (a page of any other origin could embed
  // a catalogue document and drive it); any other call gets the failure
  // reply. The render half checked the same origins before it sent the call.
  // True when a native was found and posted.
  bool ExecuteCppCallRequest(const CefString& name, const CefString& params, int page_callback_id,
                             CefRefPtr<CefBrowser> browser, const CefString& caller_origin,
                             const CefString& caller_top_origin);
  bool ExecuteCppFunction(const CefString& name, const CefString& params, int page_callback_id,
                          CefRefPtr<CefBrowser> browser, const CefString& caller_origin,
                          const CefString& caller_top_origin);
  bool ExecuteCppCallback(int native_callback_id, const CefString& json);

  // ---- render side (a web process) ----

  // The origins whose documents may send calls (the catalogue's). A call from
  // a document of any other origin or under a top-level document of any
  // other origin, or whose name or params hold a NUL or a lone surrogate, is
  // refused before anything is sent.
  void SetPageOrigins(std::vector<std::string> origins) { page_origins_ = std::move(origins); }

  bool CallRequest(const CefString& name, const CefString& params, CefRefPtr<CefV8Value> on_success,
                   CefRefPtr<CefV8Value> on_failure);
  bool CallCppFunction(const CefString& name, const CefString& params, CefRefPtr<CefV8Value> callback);
  bool ExecuteRequestCallback(int page_callback_id, bool has_error, const CefString& json);
  bool ExecuteJSCallback(int page_callback_id, bool has_error, const CefString& json);
  // Forgets a call whose reply will never come, calling nothing.
  bool CancelRequestCallback(int page_callback_id);
  bool RegisterJSFunction(const CefString& name, CefRefPtr<CefV8Value> function, bool replace = false);
  bool ExecuteJSFunction(const CefString& name, const CefString& json_params, CefRefPtr<CefFrame> frame,
                         int native_callback_id);
  // Drops what a released context left: its pending calls and the page
  // functions its frame registered.
  void RemoveContextCallbacks(CefRefPtr<CefV8Context> context);

  int next_page_callback_id() const { return next_page_callback_id_; }
  std::size_t pending_count() const { return pending_success_.size(); }

 private:
  using Pending = std::pair<CefRefPtr<CefV8Context>, CefRefPtr<CefV8Value>>;
  bool SendCall(const CefString& name, const CefString& params, CefRefPtr<CefV8Value> on_success,
                CefRefPtr<CefV8Value> on_failure);
  CppFunction FindNative(const CefString& name, int browser_id, bool or_global);

  // render side
  std::vector<std::string> page_origins_;
  int next_page_callback_id_ = 0;
  std::map<int, Pending> pending_success_;
  std::map<int, Pending> pending_failure_;
  std::map<std::pair<CefString, int64_t>, Pending> page_functions_;

  // browser side
  int next_native_callback_id_ = 0;
  std::mutex natives_lock_;
  std::map<std::pair<CefString, int>, CppFunction> natives_;
  std::mutex native_callbacks_lock_;
  std::map<int, std::function<void(const std::string&)>> native_callbacks_;
};
