#include "browser/catalogue_origins.h"

#include <glib.h>

#include <algorithm>

#include "platform/os/settings.h"

namespace browser {

constexpr const char* kDefaultCatalogueOrigin = "https://127.0.0.1:8443";

std::string OriginOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return {};
  std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  int port = g_uri_get_port(uri);
  g_uri_unref(uri);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  if ((scheme != "http" && scheme != "https") || host.empty()) return {};
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  std::string origin = scheme + "://" + host;
  bool default_port = port == -1 || (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
  if (!default_port) origin += ":" + std::to_string(port);
  return origin;
}

std::vector<std::string> CatalogueOrigins() {
  std::string list = os::Setting("catalogue_origins", kDefaultCatalogueOrigin);
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    std::string origin = OriginOf(item);
    if (!origin.empty()) out.push_back(origin);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

bool IsOriginIn(const std::string& url, const std::vector<std::string>& origins) {
  return IsListedOrigin(OriginOf(url), origins);
}

bool IsCatalogueOrigin(const std::string& url) { return IsOriginIn(url, CatalogueOrigins()); }

bool IsListedOrigin(const std::string& origin, const std::vector<std::string>& origins) {
  return !origin.empty() && std::find(origins.begin(), origins.end(), origin) != origins.end();
}

bool IsCatalogueSender(const std::string& origin) { return IsListedOrigin(origin, CatalogueOrigins()); }

}  // namespace browser
