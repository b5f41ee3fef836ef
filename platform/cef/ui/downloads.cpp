// Downloads: WebKit would save every one into the user's Downloads folder;
// here each is offered to its browser's download handler and cancelled
// unless the handler continues it.
#include <webkit2/webkit2.h>

#include "platform/cef/main_thread.h"
#include "platform/cef/ui/main_thread_object.h"
#include "platform/cef/ui/engine_state.h"
#include "platform/cef/layer_log.h"
#include "platform/log/log.h"
#include "platform/os/paths.h"

namespace cef_layer {
namespace {

// Building a std::string from a null pointer is undefined, and WebKit's getters may return null.
std::string Text(const char* s) { return s ? s : ""; }

// One per download, shared by its four signal handlers and the objects given to the program. The
// download pointer isn't counted: the state is freed along with a handler on the download, so a
// reference here would keep both alive.
struct DownloadState {
  WebKitDownload* download = nullptr;
  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefDownloadHandler> handler;
  std::string destination;  // host path, set by Continue
  bool continued = false;
  // Set when the layer itself cancels, so that the failed and finished signals that follow aren't
  // reported.
  bool cancelled_by_layer = false;
  bool complete = false;
  bool canceled = false;
};

// Holds no copy of the figures: each getter reads the download or the shared state at the time of
// the call.
class Item : public CefDownloadItem {
 public:
  explicit Item(DownloadState* s) : s_(s) {}
  bool IsValid() override { return true; }
  bool IsInProgress() override { return !s_->complete && !s_->canceled; }
  bool IsComplete() override { return s_->complete; }
  bool IsCanceled() override { return s_->canceled; }
  long long GetReceivedBytes() override {
    return static_cast<long long>(webkit_download_get_received_data_length(s_->download));
  }
  // Gives 0 until a response has arrived.
  long long GetTotalBytes() override {
    WebKitURIResponse* r = webkit_download_get_response(s_->download);
    return r ? static_cast<long long>(webkit_uri_response_get_content_length(r)) : 0;
  }
  int GetPercentComplete() override {
    // WebKit's progress runs from 0 to 1 and the cast drops the fraction: 0.375 gives 37.
    return static_cast<int>(webkit_download_get_estimated_progress(s_->download) * 100.0);
  }
  CefString GetFullPath() override { return CefString(os::WindowsPath(s_->destination)); }
  CefString GetURL() override {
    WebKitURIRequest* r = webkit_download_get_request(s_->download);
    return CefString(Text(r ? webkit_uri_request_get_uri(r) : nullptr));
  }
  CefString GetSuggestedFileName() override {
    WebKitURIResponse* r = webkit_download_get_response(s_->download);
    return CefString(Text(r ? webkit_uri_response_get_suggested_filename(r) : nullptr));
  }
  CefString GetMimeType() override {
    WebKitURIResponse* r = webkit_download_get_response(s_->download);
    return CefString(Text(r ? webkit_uri_response_get_mime_type(r) : nullptr));
  }

 private:
  DownloadState* s_;
  IMPLEMENT_REFCOUNTING(Item);
};

class BeforeCallback : public CefBeforeDownloadCallback {
 public:
  explicit BeforeCallback(DownloadState* s) : s_(s) {}
  // Only records the choice; OnDecideDestination acts on it once OnBeforeDownload has returned. A
  // path without a host form leaves `continued` false, so the download is cancelled as if the
  // handler had not called this.
  void Continue(const CefString& path, bool) override {
    auto host = os::HostPath(path.ToString16());
    if (!host) {
      cef_layer::LayerWarn("engine: a download path {} has no host form", path.ToString());
      return;
    }
    s_->destination = *host;
    s_->continued = true;
  }

 private:
  DownloadState* s_;
  IMPLEMENT_REFCOUNTING(BeforeCallback);
};

class ItemCallback : public CefDownloadItemCallback {
 public:
  explicit ItemCallback(WebKitDownload* d) : d_(d) {}
  // May be called from another thread, so the cancel is passed to the main one. WebKit answers it
  // with the failed signal, and there OnFailed marks the state as canceled.
  void Cancel() override {
    auto* d = d_.get();
    RunOnMainThread([d] { webkit_download_cancel(d); });
  }

 private:
  MainThreadObject<WebKitDownload> d_;
  IMPLEMENT_REFCOUNTING(ItemCallback);
};

// Reports progress and the end alike, but only for a download the handler has continued.
void Update(DownloadState* s) {
  if (!s->continued || !s->handler) return;
  CefRefPtr<CefDownloadItem> item = new Item(s);
  s->handler->OnDownloadUpdated(s->browser, item, new ItemCallback(s->download));
}

// Asks the handler, then reads its answer from the state. With no handler, `continued` stays false
// and the download is cancelled. TRUE keeps WebKit from choosing a destination of its own.
gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, DownloadState* s) {
  if (s->handler) {
    CefRefPtr<CefDownloadItem> item = new Item(s);
    s->handler->OnBeforeDownload(s->browser, item, CefString(Text(suggested)), new BeforeCallback(s));
  }
  if (!s->continued) {
    // Set before the cancel, because the signals it causes look at this flag.
    s->cancelled_by_layer = true;
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_destination(download, s->destination.c_str());
  return TRUE;
}

void OnReceived(WebKitDownload*, guint64, DownloadState* s) { Update(s); }
void OnFinished(WebKitDownload*, DownloadState* s) {
  if (s->cancelled_by_layer) return;
  // WebKit emits finished after failed too, so a failed download must not be marked complete here.
  // Its handler gets two updates, both showing it as canceled.
  if (!s->canceled) s->complete = true;
  Update(s);
}
// Every failure, a network error as much as a cancel, is shown to the handler as canceled; the
// reason goes only to the log.
void OnFailed(WebKitDownload*, GError* error, DownloadState* s) {
  if (s->cancelled_by_layer) return;
  s->canceled = true;
  cef_layer::LayerInfo("engine: a download failed: {}", error ? error->message : "");
  Update(s);
}
void FreeState(gpointer data, GClosure*) { delete static_cast<DownloadState*>(data); }

}  // namespace

// Runs for each new download. One that belongs to no known browser has no handler to ask, so it is
// cancelled before any state is made.
void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  CefRefPtr<CefBrowser> browser = BrowserOfView(webkit_download_get_web_view(download));
  if (!browser) {
    webkit_download_cancel(download);
    return;
  }
  auto* s = new DownloadState();
  s->download = download;
  s->browser = browser;
  s->handler = DownloadHandlerOf(browser);
  // Only this connection carries FreeState, so the shared state is deleted once, when this
  // handler's closure is released. Adding it to another connection would free the state twice.
  g_signal_connect_data(download, "decide-destination", G_CALLBACK(OnDecideDestination), s, FreeState,
                        GConnectFlags(0));
  g_signal_connect(download, "received-data", G_CALLBACK(OnReceived), s);
  g_signal_connect(download, "finished", G_CALLBACK(OnFinished), s);
  g_signal_connect(download, "failed", G_CALLBACK(OnFailed), s);
}

}  // namespace cef_layer
