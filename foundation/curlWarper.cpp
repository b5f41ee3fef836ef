#include "foundation/curlWarper.h"

#include <fmt/format.h>

#include "foundation/network_library.h"
#include "foundation/serverApi.h"
#include "foundation/usageDetail.h"
#include "platform/log/log.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

namespace {

using Chunks = std::vector<std::string>;

// What the handle's callbacks reach during one Perform: the transfer's guard
// in front of the sink or the chunk list.
struct Transfer {
  TransferGuard* guard;
  bool to_sink;
  IZuDownloadFile* sink;
  Chunks* chunks;
};

std::size_t WriteGuarded(char* data, std::size_t size, std::size_t count, void* state) {
  auto* transfer = static_cast<Transfer*>(state);
  if (!transfer->guard->Admit(size * count)) return 0;
  return transfer->to_sink ? CCurlWarper::OnWriteToSink(data, size, count, transfer->sink)
                           : CCurlWarper::OnWriteToMemory(data, size, count, transfer->chunks);
}

int ProgressGuarded(void* state, curl_off_t total, curl_off_t now, curl_off_t upload_total, curl_off_t upload_now) {
  auto* transfer = static_cast<Transfer*>(state);
  if (!transfer->guard->KeepsPace(now + upload_now)) return 1;
  return transfer->to_sink ? CCurlWarper::OnProgress(transfer->sink, total, now, upload_total, upload_now) : 0;
}

}  // namespace

CCurlWarper::CCurlWarper() : m_caFile(CServerApi::Get().Services().ca_file) {
  m_headers = curl_slist_append(m_headers, "User-Agent: Mozilla/4.0");
  m_headers = curl_slist_append(m_headers, "Accept: */*");
}

CCurlWarper::~CCurlWarper() { curl_slist_free_all(m_headers); }

std::size_t CCurlWarper::OnWriteToMemory(char* data, std::size_t size, std::size_t count, void* chunks) {
  static_cast<Chunks*>(chunks)->emplace_back(data, size * count);
  return size * count;
}

std::size_t CCurlWarper::OnWriteToSink(char* data, std::size_t size, std::size_t count, void* sink) {
  if (!sink || static_cast<IZuDownloadFile*>(sink)->Write(data, size * count) < 0) return 0;
  return size * count;
}

int CCurlWarper::OnProgress(void* sink, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  double fraction = total > 0 ? static_cast<double>(now) / static_cast<double>(total) : 0.0;
  if (sink && static_cast<IZuDownloadFile*>(sink)->OnProgress(0, fraction) != 0) return 1;
  return 0;
}

std::size_t CCurlWarper::OnReadFromSource(char* buffer, std::size_t size, std::size_t count, void* source) {
  if (!source) return 0;
  return static_cast<IZuUploadSource*>(source)->Read(buffer, size * count);
}

void CCurlWarper::ReportHttpFailure(CURL* curl, long status) {
  char* effective = nullptr;
  std::string url;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) url = effective;
  if (url.size() > 512) url.resize(512);
  logkit::Info("请求失败：url：{} code：{} orUrl:{}", url, status, m_url);
  CServerApi::Get().ReportLog(7, 0, UsageDetail().Utf8Text("url", url).Number("code", status).Ansi(), false);
}

int CCurlWarper::Perform() {
  // The handle of the last request to this origin, with its open connection.
  KeptCurlHandle kept(m_url);
  CURL* curl = kept.get();
  if (!curl) {
    logkit::Error("HTTP: cannot create a libcurl handle");
    return CURLE_FAILED_INIT;
  }
  Chunks chunks;
  TransferGuard guard(m_transferKind, m_url, m_plainHttpAllowed);
  Transfer transfer{&guard, m_kind == kCurlGetToSink, m_sink, &chunks};
  int result = CURLE_OK;
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string ca_host = CaFileHostPath(m_caFile);
  if (!ca_host.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_host.c_str());
  // Every kind writes through the guard (the reply's bound) into the sink
  // (kind 3) or the chunk list, and reports progress to the guard (the
  // trickle rule) and, for kind 3, to the sink.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteGuarded);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ProgressGuarded);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  switch (m_kind) {
    case kCurlGetToMemory:
      break;
    case kCurlPostToMemory:
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_body.c_str());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
      break;
    case kCurlGetToSink:
      break;
    case kCurlUploadFromSource:
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
      curl_easy_setopt(curl, CURLOPT_READFUNCTION, OnReadFromSource);
      curl_easy_setopt(curl, CURLOPT_READDATA, m_uploadSource);
      break;
    case kCurlHead:
      curl_easy_setopt(curl, CURLOPT_HEADER, 1L);
      curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
      break;
    default:
      logkit::Error("HTTP: request for {} has no valid kind ({})", m_url, static_cast<int>(m_kind));
      result = CURLE_BAD_FUNCTION_ARGUMENT;
      break;
  }
  if (result == CURLE_OK) {
    curl_easy_setopt(curl, CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    guard.Apply(curl, m_connectTimeout, m_totalTimeout);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_headers);
    if (m_direct) curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // Worker threads must not get libcurl's alarm signals.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (m_sink) m_sink->Open();
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    if (code != CURLE_OK) {
      result = guard.Outcome(code);
    } else if (CURLcode info = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status); info != CURLE_OK) {
      result = info;
    } else if (status == 200) {
      if (m_kind != kCurlGetToSink) {
        std::string joined;
        for (const std::string& chunk : chunks) joined += chunk;
        m_response = std::move(joined);
      }
    } else {
      ReportHttpFailure(curl, status);
      result = static_cast<int>(status);
    }
  }
  if (m_sink) m_sink->Close();
  return result;
}
