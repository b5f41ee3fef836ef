// One JSON-RPC call to the download engine on the loopback interface.
//
// The engine listens on "localhost", port setting "aria2_rpc_port" (56801 by
// default), path "/jsonrpc", and refuses a call that does not carry its
// secret: every call gets "token:<secret>" as its first parameter.
#pragma once

#include <json/json.h>

#include <string>

namespace aria2 {

int RpcPort();
std::string RpcUrl();

// POSTs {"id", "jsonrpc": "2.0", "method", "params": ["token:<secret>",
// params...]}. True when the engine answered with HTTP 200 and a JSON object;
// `reply` is then the parsed reply (its "result" is what the call returned).
bool Aria2Call(const std::string& method, const Json::Value& params, const Json::Value& id, Json::Value& reply,
               const std::string& secret);

// The same with the secret of the engine this user's runtime folder records.
bool Aria2Call(const std::string& method, const Json::Value& params, const Json::Value& id, Json::Value& reply);

}  // namespace aria2
