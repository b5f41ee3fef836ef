// The web view's policy signals (navigation, pop-ups, script dialogs, context
// menu, permissions, authentication, full screen, file chooser) turned into
// the client's handler calls.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/cef/cef_browser.h"

namespace cef_layer {

struct PolicyHandlers {
  CefRefPtr<CefLifeSpanHandler> life;
  CefRefPtr<CefRequestHandler> request;
  CefRefPtr<CefJSDialogHandler> dialogs;
  CefRefPtr<CefContextMenuHandler> menu;
  CefRefPtr<CefDialogHandler> files;
};

// The browser side the policies need; implemented by the UI browser.
class PolicyTarget {
 public:
  virtual ~PolicyTarget() = default;
  virtual CefRefPtr<CefBrowser> Browser() = 0;
  virtual const PolicyHandlers& Handlers() = 0;
  virtual std::string CommittedUrl() = 0;
  // Whether a navigation to `url` is one the program asked for (LoadURL) and
  // not yet decided; a yes is given once. WebKit's navigation action does not
  // tell the program's own loads from a page's.
  virtual bool IsOwnLoad(const std::string& url) = 0;
};

void ConnectPolicies(WebKitWebView* view, PolicyTarget* target);

}  // namespace cef_layer
