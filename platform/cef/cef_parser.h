// Splitting a URL into its parts, the engine's CefParseURL.
//
// Linux form: GLib's URI parser (RFC 3986). The scheme and host come back in
// lower case, a host of IPv6 form without its brackets; the port is the text
// after ':' (empty when the URL names none).
#pragma once

#include "platform/cef/cef_string.h"

struct CefURLParts {
  CefString spec;  // the URL as given
  CefString scheme;
  CefString username;
  CefString password;
  CefString host;
  CefString port;
  CefString path;
  CefString query;  // without '?'
  CefString fragment;  // without '#'
};

// False (the parts left empty) for text that is no absolute URL.
bool CefParseURL(const CefString& url, CefURLParts& parts);
