// Cookies of the engine's cookie jar.
#pragma once

#include <vector>

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_string.h"

struct CefTime {
  double epoch_seconds = 0;
};

struct CefCookie {
  cef_string_t name;
  cef_string_t value;
  cef_string_t domain;
  cef_string_t path;
  int secure = 0;
  int httponly = 0;
  int has_expires = 0;
  CefTime expires;
};

class CefCompletionCallback : public CefBaseRefCounted {
 public:
  virtual void OnComplete() = 0;
};

class CefSetCookieCallback : public CefBaseRefCounted {
 public:
  virtual void OnComplete(bool success) = 0;
};

class CefCookieManager : public CefBaseRefCounted {
 public:
  // The same object every time; null before the engine has started.
  static CefRefPtr<CefCookieManager> GetGlobalManager(CefRefPtr<CefCompletionCallback> callback);

  virtual void SetSupportedSchemes(const std::vector<CefString>& schemes, bool include_defaults,
                                   CefRefPtr<CefCompletionCallback> callback) = 0;
  // False for a cookie the engine refuses (bad URL, bad name or value, a
  // domain that does not cover the URL's host).
  virtual bool SetCookie(const CefString& url, const CefCookie& cookie, CefRefPtr<CefSetCookieCallback> callback) = 0;
};
