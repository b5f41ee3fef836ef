// A JSON-RPC server of its own process, in two roles.
//
// As the engine (started by the client through "lbrDownLoad.exe", with the
// engine's options): listens on 127.0.0.1 at --rpc-listen-port, refuses a
// call without the secret of its --conf-path file, and answers from the
// table "<dir>/table.json" ({"<method>[ <gid>]": result}), read afresh for
// each call; every call is appended to "<dir>/calls.txt" as "<method>[ <gid>]".
// <dir> is the setting "canned_engine_dir". A magnet link's metadata cannot
// come from a peer here, and some statuses no real download gives.
//
// As another process on the engine's port (--squat ADDRESS..., ending with
// --rpc-listen-port=N --record FILE): listens on each address, answers every
// call as an engine would, and appends each request's body to FILE. Once
// it listens it writes "<FILE>.ready".
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/jsoncppRead.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Append(const std::string& path, const std::string& line) {
  std::ofstream(path, std::ios::app | std::ios::binary) << line << "\n";
}

std::string OptionValue(const std::string& argument, const std::string& name) {
  return argument.rfind(name, 0) == 0 ? argument.substr(name.size()) : std::string();
}

Json::Value Answer(const Json::Value& call, const Json::Value& result) {
  Json::Value reply(Json::objectValue);
  reply["id"] = call["id"];
  reply["jsonrpc"] = "2.0";
  reply["result"] = result;
  return reply;
}

int Squat(const std::vector<std::string>& addresses, int port, const std::string& record) {
  std::vector<std::unique_ptr<httplib::Server>> servers;
  std::vector<std::thread> threads;
  for (const std::string& address : addresses) {
    auto server = std::make_unique<httplib::Server>();
    server->Post("/jsonrpc", [record](const httplib::Request& request, httplib::Response& response) {
      Append(record, request.body);
      Json::Value call;
      ReadJsoncpp(request.body, call);
      response.set_content(WriteJsoncppCompact(Answer(call, "2089b05ecca3d829")), "application/json");
    });
    if (!server->bind_to_port(address, port)) return 1;
    servers.push_back(std::move(server));
  }
  for (auto& server : servers) threads.emplace_back([&server] { server->listen_after_bind(); });
  std::ofstream(record + ".ready") << "listening\n";
  for (std::thread& thread : threads) thread.join();
  return 0;
}

int Engine(int port, const std::string& conf) {
  const char* dir_value = std::getenv("ORLENMARK_CANNED_ENGINE_DIR");
  const std::string dir = dir_value ? dir_value : ".";
  std::string secret;
  std::istringstream lines(Read(conf));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("rpc-secret=", 0) == 0) secret = line.substr(11);
  httplib::Server server;
  server.Post("/jsonrpc", [&](const httplib::Request& request, httplib::Response& response) {
    Json::Value call;
    ReadJsoncpp(request.body, call);
    const Json::Value& params = call["params"];
    if (secret.empty() || params[0].asString() != "token:" + secret) {
      response.status = 400;
      response.set_content(R"({"error":{"code":1,"message":"Unauthorized"}})", "application/json");
      return;
    }
    std::string method = call["method"].asString();
    std::string key = params.size() > 1 && params[1].isString() ? method + " " + params[1].asString() : method;
    Append(dir + "/calls.txt", key);
    Json::Value table;
    ReadJsoncpp(Read(dir + "/table.json"), table);
    Json::Value reply;
    if (table.isMember(key)) {
      reply = Answer(call, table[key]);
    } else if (method == "aria2.getVersion" || method == "aria2.changeGlobalOption") {
      reply = Answer(call, "OK");
    } else {
      reply["id"] = call["id"];
      reply["error"]["message"] = "no canned reply for " + key;
      response.status = 400;
    }
    response.set_content(WriteJsoncppCompact(reply), "application/json");
  });
  return server.listen("127.0.0.1", port) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> squat;
  bool squatting = false;
  int port = 0;
  std::string conf, record;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--squat") {
      squatting = true;
    } else if (!OptionValue(argument, "--rpc-listen-port=").empty()) {
      port = std::atoi(OptionValue(argument, "--rpc-listen-port=").c_str());
    } else if (!OptionValue(argument, "--conf-path=").empty()) {
      conf = OptionValue(argument, "--conf-path=");
    } else if (argument == "--record" && i + 1 < argc) {
      record = argv[++i];
    } else if (squatting && argument.rfind("--", 0) != 0) {
      squat.push_back(argument);
    }
  }
  if (port == 0) return 2;
  return squatting ? Squat(squat, port, record) : Engine(port, conf);
}
