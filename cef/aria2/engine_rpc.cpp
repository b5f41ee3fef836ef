#include "cef/aria2/engine_rpc.h"

#include "cef/aria2/engine_process.h"
#include "foundation/jsoncppRead.h"
#include "foundation/softWebApi.h"
#include "platform/os/debug_output.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"

namespace aria2 {

int RpcPort() { return static_cast<int>(os::SettingNumber("aria2_rpc_port", 56801)); }

std::string RpcUrl() { return "http://localhost:" + std::to_string(RpcPort()) + "/jsonrpc"; }

bool Aria2Call(const std::string& method, const Json::Value& params, const Json::Value& id, Json::Value& reply,
               const std::string& secret) {
  Json::Value request(Json::objectValue);
  request["id"] = id;
  request["jsonrpc"] = "2.0";
  request["method"] = method;
  Json::Value all(Json::arrayValue);
  all.append("token:" + secret);
  for (const Json::Value& param : params) all.append(param);
  request["params"] = all;
  std::string body = WriteJsoncppCompact(request);
  // The debugger sees the call without its secret.
  Json::Value shown = request;
  shown["params"][0] = "token:***";
  OutputDebugStringA(("debugDown:" + WriteJsoncppCompact(shown)).c_str());

  std::u16string text;
  // The engine listens on the loopback interface only, in plain http.
  if (!PostJsonUtf8(RpcUrl(), os::Utf8ToUtf16(body), text, true)) return false;
  Json::Value parsed;
  if (!ReadJsoncpp(os::Utf16ToUtf8(text), parsed) || !parsed.isObject()) return false;
  reply = parsed;
  return true;
}

bool Aria2Call(const std::string& method, const Json::Value& params, const Json::Value& id, Json::Value& reply) {
  return Aria2Call(method, params, id, reply, RecordedEngine().secret);
}

}  // namespace aria2
