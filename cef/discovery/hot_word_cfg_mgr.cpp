#include "cef/discovery/hot_word_cfg_mgr.h"

#include <charconv>

#include "cef/common/window_messages.h"
#include "cef/discovery/search_task_mgr.h"
#include "cef/discovery/soft_json.h"
#include "cef/discovery/soft_lookups.h"
#include "foundation/PvJsonEx.h"
#include "foundation/catalogueUrl.h"
#include "foundation/curlWarper.h"
#include "foundation/serverApi.h"
#include "platform/log/log.h"
#include "platform/os/handles.h"
#include "platform/os/profile.h"
#include "platform/os/text.h"

namespace {

constexpr DWORD kStopWaitMs = 5000;
constexpr char16_t kIniSection[] = u"soft";
constexpr char16_t kIniRotationKey[] = u"sindex";

// The entry of "searchlist" this run shows, and the next one written back,
// so that successive runs go through the list and start again after its end.
std::u16string PickPlaceholder(PvJsonEx::Document& config, const std::u16string& ini_path) {
  UINT stored = GetPrivateProfileIntW(kIniSection, kIniRotationKey, 0, ini_path.c_str());
  // Only an array counts here; an object in its place gives no placeholder.
  PvJsonEx::Handle root = discovery::Root(config);
  if (!discovery::HasMember(root, u"searchlist") || root[u"searchlist"].GetType() != PvJsonEx::TypeArray) return {};
  std::vector<PvJsonEx::Handle> list = discovery::Entries(root, u"searchlist");
  std::size_t count = list.size();
  if (count == 0) return {};
  std::size_t index = stored < count ? stored : 0;
  PvJsonEx::Handle entry = list[index];
  std::u16string name = discovery::TextMember(entry, u"name");
  if (name.empty()) return {};
  std::u16string digest = discovery::TextMember(entry, u"digest");
  std::u16string next = os::Utf8ToUtf16(std::to_string(index + 1));
  WritePrivateProfileStringW(kIniSection, kIniRotationKey, next.c_str(), ini_path.c_str());
  return digest.empty() ? name : name + u";" + digest;
}

SoftItemRecordList ReadSoftList(PvJsonEx::Document& config, std::u16string_view key, std::size_t limit) {
  SoftItemRecordList records;
  for (const PvJsonEx::Handle& entry : discovery::Entries(discovery::Root(config), key)) {
    if (records.size() >= limit) break;
    SoftItemRecord record;
    record.softid = discovery::IntMember(entry, u"softId");
    record.logo_url = discovery::TextMember(entry, u"logo");
    record.name = discovery::TextMember(entry, u"name");
    record.sub_logo_url = discovery::TextMember(entry, u"sublogo");
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace

CHotWordCfgMgr& CHotWordCfgMgr::GetInstance() {
  static CHotWordCfgMgr* instance = new CHotWordCfgMgr(
      os::Utf16ToUtf8(GetCatalogueBaseUrl()) + "/quellora/hotword2023.json", CServerApi::Get().IniPath());
  return *instance;
}

CHotWordCfgMgr::CHotWordCfgMgr(std::string url, std::u16string ini_path)
    : url_(std::move(url)), ini_path_(std::move(ini_path)), stop_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CHotWordCfgMgr::~CHotWordCfgMgr() {
  Stop();
  if (stop_event_) CloseHandle(stop_event_);
}

int CHotWordCfgMgr::Start(HWND window) {
  notify_window_.store(window);
  if (IsLoaded()) return 0;
  HANDLE running = nullptr;
  {
    std::lock_guard<std::mutex> hold(loader_lock_);
    if (stopping_) return 0;
    if (loader_.thread && WaitForSingleObject(loader_.thread, 0) != WAIT_OBJECT_0)
      running = os::DuplicateHandleOf(loader_.thread);
  }
  if (running) {
    // A second start (the service start-up) waits for the first fetch rather
    // than fetching twice; without the lock, and only until the exit's Stop,
    // which must never wait behind a slow server.
    const HANDLE waits[] = {running, stop_event_};
    WaitForMultipleObjects(stop_event_ ? 2 : 1, waits, FALSE, INFINITE);
    CloseHandle(running);
    if (IsLoaded()) return 0;
  }
  std::lock_guard<std::mutex> hold(loader_lock_);
  if (stopping_ || IsLoaded()) return 0;
  // Another start may have begun a fetch while this one waited.
  if (loader_.thread && WaitForSingleObject(loader_.thread, 0) != WAIT_OBJECT_0) return 0;
  loader_.Stop(0);
  if (!loader_.Start(this, nullptr)) {
    logkit::Error("hot words: the loader thread did not start");
    return 0;
  }
  return 1;
}

int CHotWordCfgMgr::Stop() {
  {
    std::lock_guard<std::mutex> hold(loader_lock_);
    stopping_ = true;
    if (stop_event_) SetEvent(stop_event_);
  }
  // With stopping_ set no start touches the record again, so the bounded
  // wait (logged and abandoned at its bound) runs without the lock.
  loader_.Stop(kStopWaitMs);
  return 1;
}

DWORD CHotWordCfgMgr::Run(void*) {
  CCurlWarper request;
  request.m_kind = kCurlGetToMemory;
  request.m_url = url_;
  request.m_headers = curl_slist_append(request.m_headers, "Content-Type: application/octet-stream");
  int result = request.Perform();
  if (result != 0) {
    logkit::Warn("hot words: {} failed ({}); no hot words this time", url_, result);
    return 0;
  }
  if (SimpleThread::StopRequested()) return 0;
  Load(request.m_response);
  return 0;
}

void CHotWordCfgMgr::Load(const std::string& body) {
  if (IsLoaded()) return;  // the lists never change once they are out
  PvJsonEx::Document config;
  if (config.Parse(os::Utf8ToUtf16(body))) {
    placeholder_ = PickPlaceholder(config, ini_path_);
    hot_soft_ = ReadSoftList(config, u"djdzy", kHotSoftLimit);
    for (const SoftItemRecord& soft : hot_soft_) {
      if (!discovery::SoftIconFileExists(soft.softid))
        discovery::RequestSoftIcon(soft.logo_url, soft.softid, 2, NotifyWindow());
      if (!soft.sub_logo_url.empty()) discovery::RequestSecondLogo(soft.sub_logo_url, soft.softid);
    }
    hot_words_ = ReadSoftList(config, u"jrrs", kHotWordLimit);
  } else {
    logkit::Warn("hot words: the configuration does not parse (error {}); empty lists", config.error().code);
  }
  loaded_.store(true, std::memory_order_release);
  PostHeapText(NotifyWindow(), UM_SET_SEARCH_TEXT, placeholder_, 1);
}
