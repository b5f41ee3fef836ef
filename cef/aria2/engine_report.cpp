#include "cef/aria2/engine_report.h"

#include "foundation/jsoncppRead.h"
#include "foundation/registry_utils.h"
#include "foundation/usageDetail.h"
#include "platform/os/text.h"

namespace aria2 {

std::string BuildReport(const Json::Value& task, int down_status, int install_status, const std::string& msg) {
  long long softid = task.isObject() && task["softid"].isIntegral() ? task["softid"].asInt64() : 0;
  long long source = task.isObject() && task["nSource"].isIntegral() ? task["nSource"].asInt64() : -1;
  if (source < 0) source = 1;
  return DownloadReportDetail(os::Utf8ToUtf16(JsoncppString(task, "softname")), softid, source, down_status,
                              install_status, os::Utf8ToUtf16(msg));
}

bool RegKeysExist(const Json::Value& keys) {
  if (!keys.isArray()) return false;
  for (const Json::Value& key : keys)
    if (key.isString() && RegKeyExists(os::Utf8ToUtf16(key.asString()))) return true;
  return false;
}

}  // namespace aria2
