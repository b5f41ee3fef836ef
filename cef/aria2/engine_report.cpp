#include "cef/aria2/engine_report.h"

#include <cstdio>

#include "foundation/jsoncppRead.h"
#include "foundation/registry_utils.h"
#include "platform/os/text.h"

namespace aria2 {
namespace {

std::string QuotedAnsi(const std::string& utf8) {
  std::string ansi = os::Utf16ToAnsi(os::Utf8ToUtf16(utf8));
  std::string out = "\"";
  for (unsigned char c : ansi) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

std::string BuildReport(const Json::Value& task, int down_status, int install_status, const std::string& msg) {
  long long softid = task.isObject() && task["softid"].isIntegral() ? task["softid"].asInt64() : 0;
  long long source = task.isObject() && task["nSource"].isIntegral() ? task["nSource"].asInt64() : -1;
  if (source < 0) source = 1;
  return "{\"softName\":" + QuotedAnsi(JsoncppString(task, "softname")) + ",\"softId\":" + std::to_string(softid) +
         ",\"source\":\"" + std::to_string(source) + "\",\"downStatus\":" + std::to_string(down_status) +
         ",\"installStatus\":" + std::to_string(install_status) + ",\"msg\":" + QuotedAnsi(msg) + "}";
}

bool RegKeysExist(const Json::Value& keys) {
  if (!keys.isArray()) return false;
  for (const Json::Value& key : keys)
    if (key.isString() && RegKeyExists(os::Utf8ToUtf16(key.asString()))) return true;
  return false;
}

}  // namespace aria2
