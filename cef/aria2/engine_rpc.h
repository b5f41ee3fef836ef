// One JSON-RPC call to the download engine on the loopback interface.
//
// The engine listens on 127.0.0.1 (exactly that address: a name could also
// lead to ::1, where another process may listen), path "/jsonrpc", and
// refuses a call that does not carry its secret: every call gets
// "token:<secret>" as its first parameter. Calls go to the engine this
// program started only (engine_session.h), never through a proxy.
#pragma once

#include <json/json.h>

#include <string>

namespace aria2 {

struct EngineEndpoint {
  int port = 0;
  std::string secret;
};

std::string RpcUrl(int port);

// POSTs {"id", "jsonrpc": "2.0", "method", "params": ["token:<secret>",
// params...]}. True when the engine answered with HTTP 200 and a JSON object;
// `reply` is then the parsed reply (its "result" is what the call returned).
bool RpcCall(const EngineEndpoint& engine, const std::string& method, const Json::Value& params,
             const Json::Value& id, Json::Value& reply);

}  // namespace aria2
