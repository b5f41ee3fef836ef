#include "foundation/transferRules.h"

#include <algorithm>

#include "foundation/simple_thread.h"
#include "platform/log/log.h"
#include "platform/os/settings.h"

namespace {

long PositiveSetting(const char* name, long fallback) {
  long long value = os::SettingNumber(name, fallback);
  return value > 0 ? static_cast<long>(std::min<long long>(value, 1L << 30)) : fallback;
}

// The tighter of the kind's bound and the caller's (0: the caller sets none).
long Tighter(long bound, long requested) { return requested > 0 ? std::min(bound, requested) : bound; }

}  // namespace

long PictureTransferSeconds() { return PositiveSetting("picture_timeout_s", kPictureTimeoutSecondsDefault); }

TransferGuard::TransferGuard(TransferKind kind, std::string url, bool plain_http_allowed)
    : url_(std::move(url)),
      plain_http_allowed_(plain_http_allowed),
      connect_seconds_(PositiveSetting("transfer_connect_s", kConnectSecondsDefault)),
      trickle_bytes_per_second_(os::SettingNumber("transfer_trickle_bytes_per_s", kTrickleBytesPerSecondDefault)),
      trickle_seconds_(PositiveSetting("transfer_trickle_s", kTrickleSecondsDefault)) {
  switch (kind) {
    case TransferKind::kService:
      max_bytes_ = kServiceReplyMaxBytes;
      total_seconds_ = kServiceTotalSeconds;
      break;
    case TransferKind::kPicture:
      max_bytes_ = os::SettingNumber("picture_max_bytes", kPictureMaxBytesDefault);
      if (max_bytes_ <= 0) max_bytes_ = kPictureMaxBytesDefault;
      total_seconds_ = PictureTransferSeconds();
      break;
    case TransferKind::kPackage:
      max_bytes_ = 0;
      total_seconds_ = kPackageTotalSeconds;
      break;
  }
}

void TransferGuard::Apply(CURL* curl, long connect_seconds, long total_seconds) const {
  const char* protocols = plain_http_allowed_ ? "http,https" : "https";
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, Tighter(connect_seconds_, connect_seconds));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, Tighter(total_seconds_, total_seconds));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
}

bool TransferGuard::Admit(std::size_t bytes) {
  admitted_ += static_cast<long long>(bytes);
  if (max_bytes_ > 0 && admitted_ > max_bytes_) over_bound_ = true;
  return !over_bound_;
}

bool TransferGuard::KeepsPace(curl_off_t moved) {
  // A worker asked to stop (or let go at its stop's bound) ends its transfer
  // at the next progress report instead of when the server lets it.
  if (SimpleThread::StopRequested()) {
    stopped_ = true;
    return false;
  }
  if (trickle_bytes_per_second_ <= 0) return true;
  Clock::time_point now = Clock::now();
  // The window opens with the first byte: until then the connection is
  // being made (bounded by the connect time-out) or the server is silent
  // (cut by the stall rule).
  if (!window_open_) {
    if (moved <= 0) return true;
    window_open_ = true;
    window_start_ = now;
    window_bytes_ = moved;
    return true;
  }
  if (now - window_start_ < std::chrono::seconds(trickle_seconds_)) return true;
  if (moved - window_bytes_ < trickle_bytes_per_second_ * trickle_seconds_) {
    trickled_ = true;
    return false;
  }
  window_start_ = now;
  window_bytes_ = moved;
  return true;
}

int TransferGuard::Outcome(CURLcode code) const {
  if (over_bound_) {
    logkit::Warn("HTTP: the reply of {} is over its bound of {} bytes; stopped", url_, max_bytes_);
    return CURLE_FILESIZE_EXCEEDED;
  }
  if (stopped_) {
    logkit::Info("HTTP: {} cut: its thread was asked to stop", url_);
    return CURLE_ABORTED_BY_CALLBACK;
  }
  if (trickled_) {
    logkit::Warn("HTTP: {} moved fewer than {} bytes/s over {} s; stopped", url_, trickle_bytes_per_second_,
                 trickle_seconds_);
    return CURLE_OPERATION_TIMEDOUT;
  }
  return code;
}
