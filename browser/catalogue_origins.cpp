#include "browser/catalogue_origins.h"

#include <algorithm>

#include "platform/cef/cef_parser.h"
#include "platform/os/settings.h"

namespace browser {

constexpr const char* kDefaultCatalogueOrigin = "https://127.0.0.1:8443";

std::string OriginOf(const std::string& url) {
  CefURLParts parts;
  if (!CefParseURL(url, parts)) return {};
  std::string scheme = parts.scheme.ToString();
  std::string host = parts.host.ToString();
  std::string port = parts.port.ToString();
  if ((scheme != "http" && scheme != "https") || host.empty()) return {};
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  std::string origin = scheme + "://" + host;
  bool default_port = port.empty() || (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
  if (!default_port) origin += ":" + port;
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
