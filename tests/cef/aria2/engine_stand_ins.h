// Stand-ins of the engine tests, each a process of its own (the canned
// engine program): an engine of canned replies that the client starts, and
// another process on the engine's port.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace enginetest {

// An engine of canned replies: the client starts it as the engine, through
// the real launcher.
class CannedEngine {
 public:
  CannedEngine();
  ~CannedEngine();
  // The result of a call "<method>[ <gid>]" (JSON text).
  void Answer(const std::string& key, const std::string& result_json);
  // The calls it received so far, as "<method>[ <gid>]".
  std::vector<std::string> Calls() const;

 private:
  testsupport::TempDir dir_;
  std::string table_ = "{}";
};

// Another process listening on `port` at each of `addresses` (a JSON-RPC
// server that answers every call), recording what it receives.
class PortSquatter {
 public:
  PortSquatter(const std::vector<std::string>& addresses, int port);
  bool listening() const { return listening_; }
  pid_t pid() const { return process_.pid(); }
  // Every request body it received.
  std::string Received() const;

 private:
  testsupport::TempDir dir_;
  testsupport::ChildProcess process_;
  bool listening_ = false;
};

}  // namespace enginetest
