#include "platform/cef/cef_parser.h"

#include <glib.h>

#include <algorithm>
#include <string>

namespace {

std::string Text(const char* part) { return part ? part : ""; }

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  return text;
}

}  // namespace

bool CefParseURL(const CefString& url, CefURLParts& parts) {
  parts = CefURLParts{};
  std::string spec = url.ToString();
  GUri* uri = g_uri_parse(spec.c_str(), G_URI_FLAGS_HAS_PASSWORD, nullptr);
  if (!uri) return false;
  parts.spec = spec;
  parts.scheme = Lower(Text(g_uri_get_scheme(uri)));
  parts.username = Text(g_uri_get_user(uri));
  parts.password = Text(g_uri_get_password(uri));
  parts.host = Lower(Text(g_uri_get_host(uri)));
  int port = g_uri_get_port(uri);
  parts.port = port == -1 ? std::string() : std::to_string(port);
  parts.path = Text(g_uri_get_path(uri));
  parts.query = Text(g_uri_get_query(uri));
  parts.fragment = Text(g_uri_get_fragment(uri));
  g_uri_unref(uri);
  return true;
}
