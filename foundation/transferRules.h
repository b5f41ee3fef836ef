// The rules every HTTP transfer of the program keeps, whichever libcurl
// handle makes it: the protocols it may speak (for the request and every
// redirect), how long its connection (TLS handshake included) and the whole
// transfer may take, how slow it may get, and how large its reply may grow.
// What a transfer is for decides its bounds.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <string>

enum class TransferKind {
  // JSON services, configuration files, the signed API and the size probe:
  // replies up to kServiceReplyMaxBytes, kServiceTotalSeconds in all.
  kService,
  // Icons and pictures: settings "picture_max_bytes" (10 MB) and
  // "picture_timeout_s" (60 s).
  kPicture,
  // A catalogue installer: no size bound, kPackageTotalSeconds in all.
  kPackage,
};

inline constexpr long long kServiceReplyMaxBytes = 16LL * 1024 * 1024;
inline constexpr long kServiceTotalSeconds = 120;
inline constexpr long long kPictureMaxBytesDefault = 10LL * 1024 * 1024;
inline constexpr long kPictureTimeoutSecondsDefault = 60;
inline constexpr long kPackageTotalSeconds = 10000;
// DNS, TCP connect and TLS handshake together (setting "transfer_connect_s").
inline constexpr long kConnectSecondsDefault = 30;
// A transfer that moves nothing for 10 s is cut by libcurl's low-speed rule;
// one that moves fewer than 1 KB/s over 30 s (settings
// "transfer_trickle_bytes_per_s", "transfer_trickle_s") by the guard, so a
// server dripping a few bytes a second cannot hold a thread for hours.
inline constexpr long kStallSeconds = 10;
inline constexpr long long kTrickleBytesPerSecondDefault = 1024;
inline constexpr long kTrickleSecondsDefault = 30;

// How long one picture's transfer may take in all (setting
// "picture_timeout_s"): after this a picture that has not come will not.
long PictureTransferSeconds();

// One transfer's bounds and what it has moved so far. The handle's write
// callback asks Admit, its progress callback KeepsPace; a false answer stops
// the transfer, and Outcome turns the stop into the transfer's result.
class TransferGuard {
 public:
  // `plain_http_allowed` only for an address that is plain http by its
  // nature (the download engine's local RPC); everything else is https.
  TransferGuard(TransferKind kind, std::string url, bool plain_http_allowed = false);

  // Sets the protocols, time-outs and the stall rule on `curl`. The caller's
  // time-outs (seconds) can only tighten the kind's own; 0 leaves them.
  void Apply(CURL* curl, long connect_seconds, long total_seconds) const;

  // `bytes` more of the reply arrived; false once the reply is over its bound.
  bool Admit(std::size_t bytes);
  // `moved` bytes went either way so far; false once the trickle rule cuts,
  // and once the worker thread making the transfer is asked to stop
  // (SimpleThread::StopRequested).
  bool KeepsPace(curl_off_t moved);
  // The transfer's result for libcurl's `code`: a reply over its bound is
  // CURLE_FILESIZE_EXCEEDED, a trickle CURLE_OPERATION_TIMEDOUT and a stop
  // CURLE_ABORTED_BY_CALLBACK (each logged), whatever libcurl saw of the
  // cut; anything else is `code`.
  int Outcome(CURLcode code) const;

  long long max_bytes() const { return max_bytes_; }

 private:
  using Clock = std::chrono::steady_clock;

  std::string url_;
  bool plain_http_allowed_;
  long long max_bytes_;  // 0: none
  long total_seconds_;
  long connect_seconds_;
  long long trickle_bytes_per_second_;
  long trickle_seconds_;

  long long admitted_ = 0;
  bool over_bound_ = false;
  bool window_open_ = false;
  Clock::time_point window_start_;
  curl_off_t window_bytes_ = 0;
  bool trickled_ = false;
  bool stopped_ = false;
};
