#include "cef/aria2/engine_rpc.h"

#include "foundation/curlWarper.h"
#include "foundation/jsoncppRead.h"
#include "platform/log/log.h"
#include "platform/os/debug_output.h"

namespace aria2 {

std::string RpcUrl(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/jsonrpc"; }

bool RpcCall(const EngineEndpoint& engine, const std::string& method, const Json::Value& params,
             const Json::Value& id, Json::Value& reply) {
  Json::Value request(Json::objectValue);
  request["id"] = id;
  request["jsonrpc"] = "2.0";
  request["method"] = method;
  Json::Value all(Json::arrayValue);
  all.append("token:" + engine.secret);
  for (const Json::Value& param : params) all.append(param);
  request["params"] = all;
  // The debugger sees the call without its secret.
  Json::Value shown = request;
  shown["params"][0] = "token:***";
  OutputDebugStringA(("debugDown:" + WriteJsoncppCompact(shown)).c_str());

  CCurlWarper post;
  post.m_kind = kCurlPostToMemory;
  post.m_url = RpcUrl(engine.port);
  post.m_body = WriteJsoncppCompact(request);
  // The engine listens on the loopback interface only, in plain http; the
  // call goes straight there.
  post.m_plainHttpAllowed = true;
  post.m_direct = true;
  post.m_headers = curl_slist_append(post.m_headers, "Content-Type: application/json");
  if (int result = post.Perform(); result != 0) {
    logkit::Warn("download engine: {} failed ({})", method, result);
    return false;
  }
  Json::Value parsed;
  if (!ReadJsoncpp(post.m_response, parsed) || !parsed.isObject()) return false;
  reply = parsed;
  return true;
}

}  // namespace aria2
