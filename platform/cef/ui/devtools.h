// A browser's developer tools: WebKit's inspector, always in a window of its
// own ("cef_devtools", 900 x 700), standing as a browser of the client given to
// ShowDevTools (after-created and before-close exactly once each).
#pragma once

#include <webkit2/webkit2.h>

#include "platform/cef/cef_browser.h"

namespace cef_layer {

class DevTools {
 public:
  explicit DevTools(WebKitWebView* view);
  ~DevTools();
  void Show(CefRefPtr<CefClient> client);
  // Closes the tools; also when the inspected view goes away.
  void Close();
  bool IsOpen() const { return open_; }
  void DestroySilently();

  // Signal handlers.
  void OnOpenWindow();
  void OnClosed();

 private:
  void Finish();

  WebKitWebInspector* inspector_ = nullptr;
  CefRefPtr<CefClient> client_;
  CefRefPtr<CefBrowser> tools_browser_;
  GtkWidget* window_ = nullptr;
  bool open_ = false;
  bool created_ = false;
};

}  // namespace cef_layer
