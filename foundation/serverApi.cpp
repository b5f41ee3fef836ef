/*
 * Holds the client's state for the signed server API and makes the signed calls. SignedGet copies
 * the service settings, draws a nonce, packs the request, fetches it and checks the reply against
 * the same flags and nonce. GetInitParamsThread runs on top of it and stores the date it receives.
 * One mutex guards the settings, the server date and the feedback fields, which callers exchange
 * as copies; the folder paths are outside it.
 */
#include "foundation/serverApi.h"

#include <random>

#include "foundation/httpFetch.h"
#include "foundation/jsoncppRead.h"
#include "foundation/signedQuery.h"
#include "platform/log/log.h"
#include "platform/os/handles.h"
#include "platform/os/module_file.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

CServerApi& CServerApi::Get() {
  // The object is created on the first call and not deleted, so a thread still running while the
  // process exits can go on using it.
  static CServerApi* api = new CServerApi;
  return *api;
}

CServerApi::CServerApi() {
  SetProgramDir(os::ProgramFolder());
}

// Takes no lock, so call it before other threads read the paths. An empty folder stays empty,
// which leaves the ini path as the bare file name.
void CServerApi::SetProgramDir(std::u16string folder) {
  if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  program_dir_ = folder;
  ini_path_ = folder + u"Orlenmark.ini";
}

ServiceSettings CServerApi::Services() const {
  std::lock_guard<std::mutex> guard(lock_);
  return services_;
}

void CServerApi::SetServices(ServiceSettings settings) {
  std::lock_guard<std::mutex> guard(lock_);
  services_ = std::move(settings);
}

std::string CaFileHostPath(const std::string& ca_file) {
  if (ca_file.empty()) return {};
  std::u16string windows = os::AnsiToUtf16(ca_file);
  auto host = os::HostPath(windows);
  if (host) return *host;
  logkit::Error("the CA file \"{}\" names no host file", os::Utf16ToUtf8(windows));
  return ca_file;
}

std::string CServerApi::ServerDate() const {
  std::lock_guard<std::mutex> guard(lock_);
  return server_date_;
}

void CServerApi::SetServerDate(std::string date) {
  std::lock_guard<std::mutex> guard(lock_);
  server_date_ = std::move(date);
}

void CServerApi::SetFeedback(int type_id, std::string content, std::string contact) {
  std::lock_guard<std::mutex> guard(lock_);
  feedback_type_id_ = type_id;
  feedback_content_ = std::move(content);
  feedback_contact_ = std::move(contact);
}

namespace {

// How much of a raw signed reply the debug trace shows.
constexpr std::size_t kTracedReplyBytes = 64;

}  // namespace

std::string MakeNonce() {
  // Each thread has its own generator: concurrent calls must not share state
  // and must not come out alike.
  thread_local std::mt19937 random{std::random_device{}()};
  // The two numbers are joined without padding: tick 5000 and random 42 give "500042". The cast
  // makes ticks from 2^31 up print with a minus sign.
  return std::to_string(static_cast<int>(GetTickCount())) +
         std::to_string(static_cast<int>(random() % 100000));
}

bool CServerApi::SignedGet(std::uint32_t flags, std::string_view path_query, std::string* reply) {
  // One copy serves the whole call, so address, key and CA file belong together even if
  // SetServices runs meanwhile, and the lock is not held during the transfer.
  ServiceSettings services = Services();
  std::string nonce = MakeNonce();
  std::string request;
  if (!EncodeSignedQuery(services.api_base_url, flags, nonce, path_query, services.public_key, request))
    return false;
  std::string raw;
  if (!HttpFetch(services.api_base_url, request, CaFileHostPath(services.ca_file), raw)) return false;
  // A trace of the exchange, not a copy of it: a reply may be megabytes long.
  logkit::Debug("服务器返回的Base64数据:: {} bytes: {}{}", raw.size(), std::string_view(raw).substr(0, kTracedReplyBytes),
                raw.size() > kTracedReplyBytes ? "..." : "");
  if (!reply) return true;
  return DecodeSignedReply(flags, nonce, raw, services.public_key, *reply);
}

void GetInitParamsThread() {
  CServerApi& api = CServerApi::Get();
  std::string reply;
  // Flags 7 are 1 + 2 + 4: scrambled, with both CRC bits set. The RSA bit wins over the plain one,
  // so the reply must carry an RSA block too.
  if (!api.SignedGet(7, "/client/getinitparams?softid=" + std::to_string(api.soft_id), &reply)) {
    logkit::Warn("initial parameters: the request failed");
    return;
  }
  Json::Value value;
  // SignedGet also returns true for an unpacked "FAILED" reply, so the status has to be tested
  // here.
  if (!ReadJsoncpp(reply, value) || JsoncppString(value, "status") != "SUCCESS") {
    logkit::Warn("initial parameters: the server did not answer SUCCESS");
    return;
  }
  std::string date = JsoncppString(value["initparams"], "curdate");
  if (date.size() > 19) date.resize(19);
  api.SetServerDate(date);
}
