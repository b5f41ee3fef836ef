// The network libraries (libcurl over OpenSSL): every libcurl handle of the
// program is made here, so that they stay usable until the process ends.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

// A new easy handle (null when libcurl cannot make one).
CURL* NewCurlHandle();

// One transfer's libcurl handle, kept for the next transfer to the same
// origin (scheme, host and port): the handle keeps the connection its last
// transfer left open (and its TLS session and DNS answers), so a series of
// requests to one host (the scan's batches, the icons, a size probe and its
// download) costs one connection and one TLS hand-shake while the server keeps
// the connection. Handles wait in one process-wide pool, a few of them; a
// handle serves one transfer at a time and any thread may take it. Every
// option is reset when the handle goes back, so nothing of one transfer's
// request reaches the next.
class KeptCurlHandle {
 public:
  // A waiting handle of the URL's origin (the one this thread gave back
  // last, when there is one), else a new one; get() is null when libcurl
  // cannot make one.
  explicit KeptCurlHandle(std::string_view url);
  // Resets the handle and gives it back to the pool.
  ~KeptCurlHandle();
  KeptCurlHandle(const KeptCurlHandle&) = delete;
  KeptCurlHandle& operator=(const KeptCurlHandle&) = delete;

  CURL* get() const { return curl_; }

  // The origin a URL names: "scheme://host:port", lower case; the URL itself
  // when it has no "://".
  static std::string OriginOf(std::string_view url);

 private:
  std::string origin_;
  CURL* curl_ = nullptr;
};
