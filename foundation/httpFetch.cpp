/*
 * Performs one blocking GET and gives the caller the body only after HTTP 200. A Reply on the
 * stack joins the transfer guard and the collected bytes, and libcurl's callbacks reach it by
 * pointer while the transfer runs. The guard decides on each chunk and on the pace, and afterwards
 * turns libcurl's code into the one that is logged.
 */
#include "foundation/httpFetch.h"

#include <curl/curl.h>

#include "foundation/network_library.h"
#include "foundation/transferRules.h"
#include "platform/log/log.h"

namespace {

struct Reply {
  TransferGuard guard;
  std::string body;
};

std::size_t AppendChunk(char* data, std::size_t size, std::size_t count, void* target) {
  auto* reply = static_cast<Reply*>(target);
  // Accepting fewer bytes than offered makes libcurl end the transfer with a write error.
  if (!reply->guard.Admit(size * count)) return 0;
  reply->body.append(data, size * count);
  return size * count;
}

int CheckPace(void* target, curl_off_t, curl_off_t now, curl_off_t, curl_off_t upload_now) {
  // A non-zero result aborts the transfer; bytes of both directions count towards the pace.
  return static_cast<Reply*>(target)->guard.KeepsPace(now + upload_now) ? 0 : 1;
}

// The API's own time-outs (25 minutes each), which the service bounds tighten.
constexpr long kApiTimeoutSeconds = 1500;

}  // namespace

bool HttpFetch(std::string_view base_url, std::string_view path_or_url, const std::string& ca_file,
               std::string& reply) {
  std::string url;
  if (path_or_url.find("https://") != std::string_view::npos ||
      path_or_url.find("http://") != std::string_view::npos)
    url = std::string(path_or_url);
  else
    url = std::string(base_url) + std::string(path_or_url);
  // An address of 5123 characters still passes; 5124 is refused before a handle is taken.
  if (url.size() > 5123) {
    logkit::Warn("signed API: the request address is too long");
    return false;
  }
  KeptCurlHandle kept(url);
  CURL* curl = kept.get();
  if (!curl) {
    logkit::Error("signed API: cannot create a libcurl handle");
    return false;
  }
  // The API's address may be plain http (a deployment's choice of setting);
  // nothing but http and https is ever spoken.
  Reply received{TransferGuard(TransferKind::kService, url, true), {}};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  received.guard.Apply(curl, kApiTimeoutSeconds, kApiTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendChunk);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  // libcurl calls the progress function only when this option is 0, so CheckPace depends on it.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckPace);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &received);
  if (!ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  bool ok = false;
  if (code != CURLE_OK) {
    int result = received.guard.Outcome(code);
    logkit::Warn("signed API: request failed: {}", curl_easy_strerror(static_cast<CURLcode>(result)));
  } else if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
    logkit::Warn("signed API: the server answered HTTP {}", status);
  } else {
    // The caller's string is written only here and keeps its old content on every failure.
    reply = std::move(received.body);
    ok = true;
  }
  return ok;
}
