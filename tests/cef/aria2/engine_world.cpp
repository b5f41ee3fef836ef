#include "tests/cef/aria2/engine_world.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cef/aria2/engine_process.h"
#include "foundation/jsoncppRead.h"
#include "foundation/serverApi.h"
#include "platform/log/log.h"
#include "platform/os/handles.h"
#include "platform/os/paths.h"
#include "platform/os/processes.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "tests/support/free_port.h"
#include "tests/support/wait_until.h"

namespace enginetest {
namespace {

void WriteScript(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  ::chmod(path.c_str(), 0755);
}

}  // namespace

EngineWorld::EngineWorld() {
  os::OverrideSetting("runtime_dir", runtime_.path());
  os::OverrideSetting("program_dir", program_.path());
  os::OverrideSetting("aria2_rpc_port", std::to_string(testsupport::FreeLoopbackPort()));
  std::filesystem::create_symlink(OM_PROGRAM_DIR "/lbrDownLoad.exe", program_ / "lbrDownLoad.exe");
  // The program file as the engine's completion hook sees it: it records
  // the notice (the task id, the file count and the first file) and ends.
  WriteScript(program_ / "Orlenmark.exe", "#!/bin/sh\necho \"$1 $2 $3\" >> \"$(dirname \"$0\")/notices.txt\"\n");
  // The file manager records what it was asked to show.
  std::filesystem::create_directories(prefix_ / "Windows");
  WriteScript(prefix_ / "Windows/explorer.exe", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" + OpenedFile() + "\"\n");
  std::filesystem::create_directories(demo_ / "files");
  std::filesystem::create_directories(HostDownloads());
  logkit::SetFolder(u"C:\\log");
  logkit::Start();
}

std::string EngineWorld::Log() const { return testsupport::CatalogueServer::ReadText(logkit::CurrentFile()); }

EngineWorld::~EngineWorld() {
  if (DWORD engine = aria2::FindEngineProcess()) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, engine);
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
  for (const char* name : {"runtime_dir", "program_dir", "aria2_rpc_port"})
    os::OverrideSetting(name, std::nullopt);
  logkit::Stop();
}

void EngineWorld::AddFile(const std::string& name, const std::string& bytes) {
  std::ofstream(demo_ / ("files/" + name), std::ios::binary) << bytes;
}

void EngineWorld::Serve() {
  server_ = std::make_unique<testsupport::CatalogueServer>(std::vector<std::string>{"--demo", demo_.path()});
  ServiceSettings services = CServerApi::Get().Services();
  services.ca_file = os::Utf16ToAnsi(os::WindowsPath(server_->ca_file()));
  services.api_base_url = server_->base_url();
  services.catalogue_base_url = server_->base_url();
  services.public_key = server_->public_key_pem();
  CServerApi::Get().SetServices(services);
}

std::vector<Json::Value> EngineWorld::Reports(std::size_t count) const {
  std::vector<Json::Value> details;
  if (!server_) return details;
  for (const std::string& line : server_->RecordLines(count)) {
    Json::Value record, detail;
    if (ReadJsoncpp(line, record) && record["service"] == "reportlog" &&
        ReadJsoncpp(record["fields"]["detail"].asString(), detail))
      details.push_back(detail);
  }
  return details;
}

Json::Value EngineWorld::WaitForReport(const std::string& name, const std::string& msg_start) const {
  Json::Value found;
  testsupport::WaitUntil([&] {
    for (const Json::Value& detail : Reports(0))
      if (detail["softName"] == name && detail["msg"].asString().rfind(msg_start, 0) == 0) {
        found = detail;
        return true;
      }
    return false;
  });
  return found;
}

std::string EngineWorld::Url(const std::string& path) const { return server_->base_url() + path; }

std::vector<std::string> EngineWorld::Notices() const {
  std::vector<std::string> lines;
  std::ifstream in(program_ / "notices.txt");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> EngineWorld::WaitForNotices(std::size_t count) const {
  testsupport::WaitUntil([&] { return Notices().size() >= count; });
  return Notices();
}

}  // namespace enginetest
