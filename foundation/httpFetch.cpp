#include "foundation/httpFetch.h"

#include <curl/curl.h>

#include "foundation/network_library.h"
#include "platform/log/log.h"

namespace {

std::size_t AppendChunk(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

}  // namespace

bool HttpFetch(std::string_view base_url, std::string_view path_or_url, const std::string& ca_file,
               std::string& reply) {
  std::string url;
  if (path_or_url.find("https://") != std::string_view::npos ||
      path_or_url.find("http://") != std::string_view::npos)
    url = std::string(path_or_url);
  else
    url = std::string(base_url) + std::string(path_or_url);
  if (url.size() > 5123) {
    logkit::Warn("signed API: the request address is too long");
    return false;
  }
  CURL* curl = NewCurlHandle();
  if (!curl) {
    logkit::Error("signed API: cannot create a libcurl handle");
    return false;
  }
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 1500000L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 1500000L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendChunk);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  if (!ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  bool ok = false;
  if (code != CURLE_OK) {
    logkit::Warn("signed API: request failed: {}", curl_easy_strerror(code));
  } else if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
    logkit::Warn("signed API: the server answered HTTP {}", status);
  } else {
    reply = std::move(body);
    ok = true;
  }
  curl_easy_cleanup(curl);
  return ok;
}
