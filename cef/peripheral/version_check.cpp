/*
 * Asks the server whether a newer program version exists and turns its JSON reply into a yes or
 * no. StartVersionCheck runs the blocking CheckNewVersion on a worker, which sends the signed
 * query and passes the reply to ReplyOffersNewerVersion; the result is then posted to the UI
 * thread.
 */
#include "cef/peripheral/version_check.h"

#include <fmt/format.h>
#include <json/json.h>

#include "cef/common/program_identity.h"
#include "foundation/detachedWorker.h"
#include "foundation/jsoncppRead.h"
#include "foundation/serverApi.h"
#include "platform/log/log.h"
#include "platform/ui/base/framework_thread.h"

namespace {

constexpr std::uint32_t kVersionQueryFlags = kApiSignScramble | kApiSignPlainCrc | kApiSignRsaCrc;

}  // namespace

std::string VersionQueryPath(int soft_id, int version) {
  return fmt::format("/client/queryversion?softid={}&version={}&type=1", soft_id, version);
}

bool ReplyOffersNewerVersion(std::string_view reply, int own_version) {
  Json::Value value;
  if (!ReadJsoncpp(reply, value) || !value.isObject()) return false;
  if (JsoncppString(value, "status") != "SUCCESS") return false;
  const Json::Value& version = value["version"];
  // A version sent as text, such as "12", is refused here, as is a number outside the int range,
  // so asInt below has a value it can convert.
  if (!version.isInt()) return false;
  const Json::Value& files = value["files"];
  return version.asInt() > own_version && files.isArray() && files.size() > 0;
}

bool CheckNewVersion() {
  CServerApi& api = CServerApi::Get();
  std::string path = VersionQueryPath(api.soft_id, api.version);
  std::string reply;
  if (!api.SignedGet(kVersionQueryFlags, path, &reply)) {
    logkit::Warn("version check: the query failed; counted as up to date");
    return false;
  }
  bool newer = ReplyOffersNewerVersion(reply, api.version);
  logkit::Info("version check: {} (own version {})", newer ? "a newer version is offered" : "up to date", api.version);
  return newer;
}

void StartVersionCheck(std::function<void(bool newer)> on_answer) {
  StartDetachedWorker([on_answer = std::move(on_answer)] {
    bool newer = CheckNewVersion();
    // The task holds its own copy of on_answer, since the worker may have ended before it runs. If
    // the post fails, on_answer is not called.
    if (!nbase::ThreadManager::PostTask(kUiThreadId, [on_answer, newer] { on_answer(newer); }))
      logkit::Warn("version check: the UI thread is gone");
  });
}
