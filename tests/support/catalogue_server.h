// The local catalogue server, started for one test suite on a free port with a
// data folder of its own, and stopped afterwards.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

extern char** environ;

namespace testsupport {

class CatalogueServer {
 public:
  // Whether the server has its test routes ("/_test/...").
  enum class TestRoutes { kServed, kAbsent };
  // `extra` are further command-line options; `data_dir` reuses a data folder
  // (empty: one of its own).
  explicit CatalogueServer(std::vector<std::string> extra = {}, std::string data_dir = {},
                           TestRoutes test_routes = TestRoutes::kServed) {
    data_dir_ = data_dir.empty() ? dir_ / "data" : data_dir;
    std::string port_file = dir_ / "port";
    std::vector<std::string> args = {OM_PROGRAM_DIR "/catalogue-server", "--data", data_dir_, "--port", "0",
                                     "--port-file", port_file, "--ini", dir_ / "Orlenmark.ini"};
    if (test_routes == TestRoutes::kServed) args.push_back("--test-routes");
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      return;
    }
    // Making its keys takes a while on a busy machine.
    WaitUntil([&] {
      std::ifstream in(port_file);
      if (!(in >> port_)) port_ = 0;
      return port_ != 0;
    }, std::chrono::seconds(60));
  }
  ~CatalogueServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  CatalogueServer(const CatalogueServer&) = delete;
  CatalogueServer& operator=(const CatalogueServer&) = delete;

  bool running() const { return pid_ > 0 && port_ > 0; }
  int port() const { return port_; }
  std::string base_url(const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(port_);
  }
  const std::string& data_dir() const { return data_dir_; }
  std::string ca_file() const { return data_dir_ + "/ca.pem"; }
  std::string ini_file() const { return dir_ / "Orlenmark.ini"; }
  std::string public_key_pem() const { return ReadText(data_dir_ + "/api-public.pem"); }
  std::string private_key_pem() const { return ReadText(data_dir_ + "/api-private.pem"); }
  std::string records_file() const { return data_dir_ + "/records.jsonl"; }

  // The record file's lines; waits up to `seconds` for at least `count`.
  std::vector<std::string> RecordLines(std::size_t count = 0, int seconds = 10) const {
    std::vector<std::string> lines;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      lines.clear();
      std::ifstream in(records_file());
      for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
      if (lines.size() >= count || std::chrono::steady_clock::now() > deadline) return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  TempDir dir_;
  std::string data_dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
