#include "cef/installed/avoid_update_config.h"

#include "cef/installed/json_read.h"
#include "foundation/PvJsonEx.h"
#include "foundation/catalogueUrl.h"
#include "foundation/curlWarper.h"
#include "foundation/detachedWorker.h"
#include "platform/log/log.h"
#include "platform/os/text.h"

CAvoidUpdateConfigMgr* CAvoidUpdateConfigMgr::GetInstance() {
  static CAvoidUpdateConfigMgr* instance = new CAvoidUpdateConfigMgr();
  return instance;
}

bool CAvoidUpdateConfigMgr::Load() {
  std::lock_guard<std::mutex> fetching(fetch_lock_);
  if (loaded_.load()) return true;
  CCurlWarper request;
  request.m_kind = kCurlGetToMemory;
  request.m_url = os::Utf16ToUtf8(GetCatalogueBaseUrl()) + "/quellora/sjhl.json";
  request.m_headers = curl_slist_append(request.m_headers, "Content-Type: application/octet-stream");
  request.m_connectTimeout = kConnectTimeoutSeconds;
  request.m_totalTimeout = kTotalTimeoutSeconds;
  int status = request.Perform();
  if (status != 0) {
    logkit::Info("exemption list: {} not fetched ({})", request.m_url, status);
    return false;
  }
  if (!ParseIds(request.m_response)) {
    logkit::Warn("exemption list: the body of {} does not parse; asked again later", request.m_url);
    return false;
  }
  loaded_.store(true);
  return true;
}

void CAvoidUpdateConfigMgr::LoadInBackground() {
  StartDetachedWorker([this] { Load(); });
}

bool CAvoidUpdateConfigMgr::ParseIds(std::string_view body) {
  PvJsonEx::Document document;
  if (!document.Parse(os::AnsiToUtf16(body))) return false;
  std::set<std::int32_t> ids;
  installed::ForEachElement(installed::MemberOf(document, u"ids"), [&](PvJsonEx::Value& element) {
    auto id = static_cast<std::int32_t>(element.GetInt64());
    if (id != 0) ids.insert(id);
  });
  std::lock_guard<std::mutex> hold(ids_lock_);
  ids_.swap(ids);  // readers see no ids or all of them
  return true;
}

bool CAvoidUpdateConfigMgr::IsExempt(std::int32_t softid) {
  std::lock_guard<std::mutex> hold(ids_lock_);
  return ids_.count(softid) > 0;
}

void CAvoidUpdateConfigMgr::ResetForTesting() {
  std::lock_guard<std::mutex> fetching(fetch_lock_);
  std::lock_guard<std::mutex> hold(ids_lock_);
  ids_.clear();
  loaded_.store(false);
}
