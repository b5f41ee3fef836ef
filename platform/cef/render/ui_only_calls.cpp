// Calls of the UI process that the program's shared classes reference; in a
// web process there is no cookie jar and no browser to create.
#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_cookie.h"

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(CefRefPtr<CefCompletionCallback>) { return nullptr; }

bool CefBrowserHost::CreateBrowser(const CefWindowInfo&, CefRefPtr<CefClient>, const CefString&,
                                   const CefBrowserSettings&, CefRefPtr<CefDictionaryValue>, void*) {
  return false;
}
