#include "tests/cef/aria2/engine_stand_ins.h"

#include <filesystem>
#include <fstream>

#include "foundation/jsoncppRead.h"
#include "platform/os/settings.h"
#include "tests/support/catalogue_server.h"
#include "tests/support/wait_until.h"

namespace enginetest {

CannedEngine::CannedEngine() {
  os::OverrideSetting("aria2c", OM_CANNED_ENGINE);
  os::OverrideSetting("canned_engine_dir", dir_.path());
  Answer("", "");
}

CannedEngine::~CannedEngine() {
  for (const char* name : {"aria2c", "canned_engine_dir"}) os::OverrideSetting(name, std::nullopt);
}

void CannedEngine::Answer(const std::string& key, const std::string& result_json) {
  Json::Value table;
  ReadJsoncpp(table_, table);
  if (!key.empty()) ReadJsoncpp(result_json, table[key]);
  table_ = WriteJsoncppCompact(table);
  // Renamed into place: the engine reads the table at every call.
  std::ofstream(dir_ / "table.new") << table_;
  std::filesystem::rename(dir_ / "table.new", dir_ / "table.json");
}

std::vector<std::string> CannedEngine::Calls() const {
  std::vector<std::string> lines;
  std::ifstream in(dir_ / "calls.txt");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

namespace {

std::vector<std::string> SquatterArguments(const std::vector<std::string>& addresses, int port,
                                           const std::string& record) {
  std::vector<std::string> args = {OM_CANNED_ENGINE, "--squat"};
  args.insert(args.end(), addresses.begin(), addresses.end());
  args.push_back("--rpc-listen-port=" + std::to_string(port));
  args.push_back("--record");
  args.push_back(record);
  return args;
}

}  // namespace

PortSquatter::PortSquatter(const std::vector<std::string>& addresses, int port)
    : process_(SquatterArguments(addresses, port, dir_ / "received.txt")) {
  listening_ = testsupport::WaitUntil([&] { return std::filesystem::exists(dir_ / "received.txt.ready"); });
}

std::string PortSquatter::Received() const { return testsupport::CatalogueServer::ReadText(dir_ / "received.txt"); }

}  // namespace enginetest
