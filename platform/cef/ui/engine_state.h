// The UI-process engine: the web context and what the browsers share.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/cef/cef_app.h"
#include "platform/cef/cef_browser.h"

namespace cef_layer {

struct EngineState {
  bool started = false;
  CefRefPtr<CefApp> app;
  WebKitWebsiteDataManager* data_manager = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitSettings* settings = nullptr;
  std::string cache_dir;     // host path
  std::string module_dir;    // host path of the program folder's "cef"
  std::string program_dir;   // Windows path of the program folder
  std::string log_file;      // host path
  bool no_proxy = false;
  bool network_configured = false;
  // Cookie writes still on their way to the network process; main-frame loads
  // wait for them.
  int pending_cookie_writes = 0;
  std::vector<std::function<void()>> after_cookie_writes;
};

EngineState& Engine();
// The network-side configuration, applied on the first browser or the first
// cookie write, whichever comes first.
void ApplyNetworkConfiguration();
// Runs `work` once no cookie write is pending (at once when none is).
void AfterCookieWrites(std::function<void()> work);
void CookieWriteFinished();
// Browsers still alive, destroyed without calling the program at shutdown.
void DestroyAllViews();
void ResetCookieManager();
// The live browser of a view, or null.
CefRefPtr<CefBrowser> BrowserOfView(WebKitWebView* view);
CefRefPtr<CefDownloadHandler> DownloadHandlerOf(const CefRefPtr<CefBrowser>& browser);
// Downloads: every one is offered to its browser's download handler and
// dropped unless the handler continues it.
void OnDownloadStarted(WebKitWebContext* context, WebKitDownload* download, gpointer);

}  // namespace cef_layer
