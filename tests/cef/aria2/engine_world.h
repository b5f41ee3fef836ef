// A world for the engine client: a prefix (with the log), a runtime folder, a program
// folder with the real launcher and a stand-in program file that records
// the engine's completion notices, a free RPC port, and a catalogue server
// serving the test's own files. The engine started in it is ended with it.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/catalogue_server.h"
#include "tests/support/prefix.h"
#include "tests/support/temp_dir.h"

namespace enginetest {

class EngineWorld {
 public:
  EngineWorld();
  ~EngineWorld();

  // Serves `bytes` at "/files/<name>"; call before Serve().
  void AddFile(const std::string& name, const std::string& bytes);
  // Starts the catalogue server and makes the program trust its CA.
  void Serve();
  std::string Url(const std::string& path) const;
  // The details of the usage events the server recorded (parsed), once
  // there are at least `count`.
  std::vector<Json::Value> Reports(std::size_t count) const;
  // The first recorded report whose detail has `name` as "softName" and
  // `msg_start` at the start of its "msg", waited for; null when none came.
  Json::Value WaitForReport(const std::string& name, const std::string& msg_start) const;

  // The notices the engine's completion hook delivered so far, as the
  // program's start gets them: "<gid> <file count> <path>".
  std::vector<std::string> Notices() const;
  // Waits until at least `count` notices arrived.
  std::vector<std::string> WaitForNotices(std::size_t count) const;

  // What the program logged in this world.
  std::string Log() const;

  std::string HostPrefix() const { return prefix_.host(); }
  std::string HostDownloads() const { return prefix_ / "downloads"; }
  std::u16string Downloads() const { return u"C:\\downloads\\"; }
  std::string RanFile() const { return HostDownloads() + "/ran.txt"; }
  std::string OpenedFile() const { return prefix_ / "explorer.txt"; }

 private:
  testsupport::TempPrefix prefix_;
  testsupport::TempDir runtime_;
  testsupport::TempDir program_;
  testsupport::TempDir demo_;
  std::unique_ptr<testsupport::CatalogueServer> server_;
};

}  // namespace enginetest
