// Browsers, frames and the client handlers the program implements.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_process_message.h"
#include "platform/cef/cef_string.h"
#include "platform/cef/cef_v8.h"
#include "platform/cef/cef_values.h"
#include "platform/os/win_types.h"

// Declares the abstract browser, its host and its frames, through which the program drives web
// views, along with the records needed to create one. The program fills a CefWindowInfo, passes it
// with its client to CefBrowserHost::CreateBrowser, and receives the browser later through the
// client's life-span handler. From a browser, GetHost leads to window-level operations and
// GetMainFrame or GetFrame to the documents; host and frame both lead back through GetBrowser.
class CefBrowser;
class CefBrowserHost;
class CefClient;
using CefWindowHandle = HWND;

struct CefWindowInfo {
  // Turns the rectangle's edges into a position and a size: left 10, top 20, right 810, bottom 620
  // becomes 800 x 600 at (10, 20). Any earlier style is replaced, and window_name is left as it
  // was.
  void SetAsChild(CefWindowHandle parent, const RECT& rect) {
    parent_window = parent;
    x = rect.left;
    y = rect.top;
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
    style = 0x56010000;  // WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP
  }
  CefWindowHandle parent_window = nullptr;
  int x = 0, y = 0, width = 0, height = 0;
  unsigned long style = 0;
  cef_string_t window_name;
};

// Holds no options; it exists so that the calls taking browser settings keep their parameter.
struct CefBrowserSettings {};

// Script contexts and copying have default bodies, so an implementation without them need not
// override anything; callers of GetV8Context must then expect null.
class CefFrame : public CefBaseRefCounted {
 public:
  virtual bool IsValid() = 0;
  virtual bool IsMain() = 0;
  virtual int64_t GetIdentifier() = 0;
  virtual CefString GetURL() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual void LoadURL(const CefString& url) = 0;
  virtual void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) = 0;
  // May be called from any thread.
  virtual void SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) = 0;
  // Render side: the frame's current script context.
  virtual CefRefPtr<CefV8Context> GetV8Context() { return nullptr; }
  virtual void Copy() {}
};

class CefBrowser : public CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
  virtual int GetIdentifier() = 0;
  virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
  virtual CefRefPtr<CefFrame> GetFrame(int64_t identifier) = 0;
  virtual bool CanGoBack() = 0;
  virtual void GoBack() = 0;
  virtual bool CanGoForward() = 0;
  virtual void Reload() = 0;
  virtual bool IsLoading() = 0;
};

class CefBrowserHost : public CefBaseRefCounted {
 public:
  // Creation completes later: OnAfterCreated comes on a later main-loop turn.
  static bool CreateBrowser(const CefWindowInfo& window_info, CefRefPtr<CefClient> client, const CefString& url,
                            const CefBrowserSettings& settings, CefRefPtr<CefDictionaryValue> extra_info,
                            void* request_context);

  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual CefWindowHandle GetWindowHandle() = 0;
  virtual void SetFocus(bool focus) = 0;
  virtual void WasHidden(bool hidden) = 0;
  virtual void CloseBrowser(bool force_close) = 0;
  // The client's download handler has to continue the callback it gets in OnBeforeDownload, or the
  // download is dropped.
  virtual void StartDownload(const CefString& url) = 0;
  // Developer tools in a window of their own ("cef_devtools", 900 x 700).
  virtual void ShowDevTools(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                            const CefBrowserSettings& settings, const POINT& inspect_element_at) = 0;
  virtual void CloseDevTools() = 0;
  virtual bool HasDevTools() = 0;
};

#include "platform/cef/cef_handlers.h"
