// Usage events, feedback submission and the network-quality probe.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "foundation/detachedWorker.h"
#include "foundation/jsoncppRead.h"
#include "foundation/serverApi.h"
#include "foundation/signedQuery.h"
#include "foundation/urlEncode.h"
#include "foundation/windows_version.h"
#include "foundation/workerMessages.h"
#include "foundation/networkProbe.h"
#include "platform/log/log.h"
#include "platform/os/handles.h"
#include "platform/os/icmp.h"
#include "platform/os/settings.h"
#include "platform/os/window_calls.h"

std::string ReportLogPath(const CServerApi& api, const UsageEvent& event) {
  return fmt::format(
      "/lbrclient/reportlog?openid={}&uuid={}&softid={}&version={}&sversion={}&etid={}&eid={}&detail={}&cid={}",
      UrlEncode(api.open_id), UrlEncode(api.uuid), api.soft_id, api.version, GetOsVersionId(),
      event.type_id, event.event_id, UrlEncode(event.detail), api.channel);
}

std::string FeedbackPath(const CServerApi& api, const FeedbackSubmission& feedback) {
  return fmt::format("/lbrclient/feedback?openid={}&uuid={}&softid={}&typeId={}&content={}&contact={}",
                     UrlEncode(api.open_id), UrlEncode(api.uuid), api.soft_id, feedback.type_id,
                     UrlEncode(feedback.content), UrlEncode(feedback.contact));
}

void ReportLogThread(UsageEvent event) {
  std::string path = ReportLogPath(CServerApi::Get(), event);
  if (path.size() > kSignedPathMax) {
    logkit::Warn("usage event {}/{} not sent: its request is {} bytes long", event.type_id, event.event_id,
                 path.size());
    return;
  }
  if (!CServerApi::Get().SignedGet(kApiSignScramble, path, nullptr))
    logkit::Warn("usage event {}/{} not sent", event.type_id, event.event_id);
}

void CServerApi::ReportLog(int type_id, int event_id, std::string_view detail, bool wait) {
  UsageEvent event{type_id, event_id, std::string(detail)};
  std::shared_future<void> done = StartDetachedWorker([event = std::move(event)] { ReportLogThread(event); });
  if (wait) done.wait_for(std::chrono::milliseconds(500));
}

void FeedbackThread(HWND window, FeedbackSubmission feedback) {
  std::string path = FeedbackPath(CServerApi::Get(), feedback);
  bool accepted = false;
  std::string reply;
  if (path.size() > kSignedPathMax) {
    logkit::Warn("feedback not sent: its request is {} bytes long", path.size());
  } else if (!CServerApi::Get().SignedGet(kApiSignScramble, path, &reply)) {
    logkit::Warn("feedback not sent: the request failed");
  } else {
    Json::Value value;
    accepted = ReadJsoncpp(reply, value) && JsoncppString(value, "status") == "SUCCESS";
    if (!accepted) logkit::Warn("feedback refused by the server: {}", reply);
  }
  if (!PostMessageW(window, UM_FEEDBACK_SENT, accepted ? 0 : 1, 0))
    logkit::Warn("feedback: the window is gone; its result is dropped");
}

std::shared_future<void> CServerApi::StartFeedbackThread(HWND window) {
  FeedbackSubmission feedback;
  {
    std::lock_guard<std::mutex> guard(lock_);
    feedback = {feedback_type_id_, feedback_content_, feedback_contact_};
  }
  return StartDetachedWorker([window, feedback = std::move(feedback)] { FeedbackThread(window, feedback); });
}

int NetworkQualityRound(HWND window) {
  HANDLE icmp = IcmpCreateFile();
  if (icmp == INVALID_HANDLE_VALUE) return -1;
  std::string address = os::Setting("network_probe_address", kDefaultProbeAddress);
  char data[] = "Ping";
  alignas(8) unsigned char reply[32] = {};
  DWORD replies = IcmpSendEcho(icmp, inet_addr(address.c_str()), data, 4, nullptr, reply, sizeof reply, 1000);
  ICMP_ECHO_REPLY echo{};
  std::memcpy(&echo, reply, std::min(sizeof echo, sizeof reply));
  IcmpCloseHandle(icmp);
  bool weak = replies == 0 || echo.Status != IP_SUCCESS || echo.RoundTripTime > 300;
  if (window && !PostMessageW(window, UM_NETWORK_QUALITY, weak ? 1 : 0, 0))
    logkit::Warn("network probe: the main window is gone");
  return weak ? 1 : 0;
}

int NetworkQualityThread(HWND window) {
  for (;;) {
    if (NetworkQualityRound(window) < 0) {
      logkit::Error("network probe ends: no ICMP handle can be opened");
      return -1;
    }
    Sleep(30000);
  }
}
