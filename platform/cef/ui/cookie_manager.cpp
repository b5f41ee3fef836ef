// The cookie jar: WebKitCookieManager, with the engine's checks of a cookie
// against the URL it is set for (WebKit takes no URL and would store anything).
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "platform/cef/cef_cookie.h"
#include "platform/cef/main_thread.h"
#include "platform/cef/ui/engine_state.h"
#include "platform/cef/layer_log.h"
#include "platform/log/log.h"

namespace cef_layer {
namespace {

// Checks the text byte by byte. Control characters and ';' are refused in both parts because they
// would break the cookie syntax. '=' is refused only in a name, since it ends the name there:
// "a=b" passes as a value but not as a name. Bytes from 0x80 up pass, which relies on the loop
// variable being unsigned.
bool BadCookieText(const std::string& text, bool is_name) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F || c == ';' || (is_name && c == '=')) return true;
  }
  return false;
}

// Carries the program's callback through WebKit's asynchronous write; OnCookieAdded deletes it.
struct Write {
  CefRefPtr<CefSetCookieCallback> callback;
};

// Ends a write begun in SetCookie. Whether the write succeeded or failed, it must free the Write
// and call CookieWriteFinished, which answers the increment of pending_cookie_writes.
void OnCookieAdded(GObject* source, GAsyncResult* result, gpointer data) {
  auto* write = static_cast<Write*>(data);
  GError* error = nullptr;
  gboolean ok = webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
  if (!ok) {
    cef_layer::LayerWarn("engine: a cookie write failed: {}", error ? error->message : "");
    g_clear_error(&error);
  }
  if (write->callback) {
    CefRefPtr<CefSetCookieCallback> cb = write->callback;
    // Queued rather than called here, so the program's code doesn't run in the middle of this
    // completion; the lambda holds its own reference because the Write is deleted below.
    QueueOnMainLoop([cb, ok] { cb->OnComplete(ok); });
  }
  delete write;
  CookieWriteFinished();
}

class CookieManager : public CefCookieManager {
 public:
  void SetSupportedSchemes(const std::vector<CefString>& schemes, bool, CefRefPtr<CefCompletionCallback> callback) override {
    schemes_ = schemes;
    if (callback) QueueOnMainLoop([callback] { callback->OnComplete(); });
  }

  bool SetCookie(const CefString& url, const CefCookie& cookie, CefRefPtr<CefSetCookieCallback> callback) override {
    std::string u = url.ToString();
    std::string name = CefString(&cookie.name).ToString();
    std::string value = CefString(&cookie.value).ToString();
    std::string domain = CefString(&cookie.domain).ToString();
    std::string path = CefString(&cookie.path).ToString();
    // "https://.maker" keeps its leading dot in the host; GUri would refuse it.
    std::string host;
    auto scheme_end = u.find("://");
    if (scheme_end != std::string::npos) {
      std::size_t start = scheme_end + 3;
      std::size_t end = u.find_first_of(":/?#", start);
      host = u.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    while (!host.empty() && host.front() == '.') host.erase(0, 1);
    if (host.empty()) {
      cef_layer::LayerWarn("engine: cookie {} refused: the URL {} has no host", name, u);
      return false;
    }
    // A cookie may lack a name or a value, but not both.
    if (name.empty() && value.empty()) return false;
    if (BadCookieText(name, true) || BadCookieText(value, false)) {
      cef_layer::LayerWarn("engine: cookie {} refused: bad characters in its name or value", name);
      return false;
    }
    // The leading dot makes libsoup match subdomains too: "shop.example" becomes ".shop.example"
    // and covers "a.shop.example". Without a domain, the cookie is tied to the URL's host alone.
    if (!domain.empty() && domain.front() != '.') domain = "." + domain;
    // A maximum age of -1 makes a session cookie; it gets an expiry date only if has_expires is
    // set below.
    SoupCookie* c = soup_cookie_new(name.c_str(), value.c_str(), domain.empty() ? host.c_str() : domain.c_str(),
                                    path.empty() ? "/" : path.c_str(), -1);
    soup_cookie_set_secure(c, cookie.secure != 0);
    soup_cookie_set_http_only(c, cookie.httponly != 0);
    if (cookie.has_expires) {
      GDateTime* when = g_date_time_new_from_unix_utc(static_cast<gint64>(cookie.expires.epoch_seconds));
      soup_cookie_set_expires(c, when);
      g_date_time_unref(when);
    }
    if (!domain.empty() && !soup_cookie_domain_matches(c, host.c_str())) {
      cef_layer::LayerWarn("engine: cookie {} refused: domain {} does not cover {}", name, domain, host);
      soup_cookie_free(c);
      return false;
    }
    if (!Engine().started) {
      soup_cookie_free(c);
      return false;
    }
    // The checks above hold on any thread; WebKit is touched on the main one.
    RunOnMainThread([c, callback] {
      // Checked again because the engine may have stopped between the call and this task.
      EngineState& e = Engine();
      if (!e.started) {
        soup_cookie_free(c);
        return;
      }
      ApplyNetworkConfiguration();
      // Counted before the write starts, so its completion finds it already in the count.
      ++e.pending_cookie_writes;
      WebKitCookieManager* jar = webkit_website_data_manager_get_cookie_manager(e.data_manager);
      webkit_cookie_manager_add_cookie(jar, c, nullptr, OnCookieAdded, new Write{callback});
      // WebKit doesn't take ownership of the cookie, so it is freed here.
      soup_cookie_free(c);
    });
    return true;
  }

 private:
  std::vector<CefString> schemes_;
  IMPLEMENT_REFCOUNTING(CookieManager);
};

// Allocated once and never deleted, so no static destructor releases the manager at process exit;
// ResetCookieManager drops the reference instead.
CefRefPtr<CefCookieManager>& Global() {
  static auto* manager = new CefRefPtr<CefCookieManager>();
  return *manager;
}

}  // namespace

void ResetCookieManager() { Global() = nullptr; }

}  // namespace cef_layer

// Returns null while the engine isn't started, and then the callback isn't queued either. The
// manager is made on first use, and again on the first call after a reset.
CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(CefRefPtr<CefCompletionCallback> callback) {
  if (!cef_layer::Engine().started) return nullptr;
  auto& global = cef_layer::Global();
  if (!global) global = new cef_layer::CookieManager();
  if (callback) cef_layer::QueueOnMainLoop([callback] { callback->OnComplete(); });
  return global;
}
