#include "cef/aria2/engine_process.h"

#include <random>
#include <sstream>

#include "foundation/serverApi.h"
#include "platform/log/log.h"
#include "platform/os/command_line.h"
#include "platform/os/files.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/module_file.h"
#include "platform/os/paths.h"
#include "platform/os/processes.h"
#include "platform/os/runtime_dir.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"

namespace aria2 {
namespace {

constexpr char16_t kEngineName[] = u"lbrDownLoad.exe";
constexpr char kPidLine[] = "# engine process ";
constexpr char kPortLine[] = "rpc-listen-port=";
constexpr char kSecretLine[] = "rpc-secret=";

std::string RecordPath() {
  std::optional<std::string> dir = os::RuntimeDir();
  return dir ? *dir + "/aria2-engine.conf" : std::string();
}

std::string NewSecret() {
  std::random_device source;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string secret;
  for (int i = 0; i < 32; ++i) secret += kHex[source() % 16];
  return secret;
}

bool WriteRecord(const std::string& path, const EngineRecord& record) {
  std::string text;
  if (record.process_id != 0) text += kPidLine + std::to_string(record.process_id) + "\n";
  text += kPortLine + std::to_string(record.port) + "\n";
  text += kSecretLine + record.secret + "\n";
  return os::WriteHostSecretFileAtomically(path, text);
}

}  // namespace

EngineRecord RecordedEngine() {
  EngineRecord record;
  std::string path = RecordPath();
  std::string text;
  if (path.empty() || !os::ReadWholeHostFile(path, text)) return record;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(kSecretLine, 0) == 0) record.secret = line.substr(sizeof kSecretLine - 1);
    if (line.rfind(kPidLine, 0) == 0) record.process_id = std::strtoul(line.c_str() + sizeof kPidLine - 1, nullptr, 10);
    if (line.rfind(kPortLine, 0) == 0) record.port = std::atoi(line.c_str() + sizeof kPortLine - 1);
  }
  return record;
}

int ConfiguredPort() { return static_cast<int>(os::SettingNumber("aria2_rpc_port", 56801)); }

std::u16string EngineCommandLine(const std::string& config_host_path, int port) {
  std::vector<std::u16string> arguments = {kEngineName, u"--enable-rpc", u"--rpc-listen-all=false",
                                           u"--rpc-listen-port=" + os::Utf8ToUtf16(std::to_string(port)),
                                           u"--conf-path=" + os::Utf8ToUtf16(config_host_path),
                                           // What is added goes where the task says; the engine keeps no
                                           // copy of a torrent or of a magnet link's metadata beside it.
                                           u"--rpc-save-upload-metadata=false", u"--bt-save-metadata=false"};
  // A finished download starts the program with "<gid> <file count> <path>".
  // A torrent's download goes on seeding once its pieces are in, and its
  // plain completion hook waits for the end of that (at no peer: never), so
  // the torrent hook announces it when its pieces are in.
  if (std::optional<std::string> program = os::HostPath(os::ProgramFilePath())) {
    arguments.push_back(u"--on-download-complete=" + os::Utf8ToUtf16(*program));
    arguments.push_back(u"--on-bt-download-complete=" + os::Utf8ToUtf16(*program));
  }
  // The engine trusts what the program's own transfers trust.
  std::string ca = CaFileHostPath(CServerApi::Get().Services().ca_file);
  if (!ca.empty()) arguments.push_back(u"--ca-certificate=" + os::Utf8ToUtf16(ca));
  return os::JoinCommandLine(arguments);
}

std::optional<EngineRecord> StartEngine(int port) {
  std::string path = RecordPath();
  if (path.empty()) {
    logkit::Error("download engine: no runtime folder for its secret; not started");
    return std::nullopt;
  }
  EngineRecord record{NewSecret(), 0, port};
  if (!WriteRecord(path, record)) {
    logkit::Error("download engine: cannot write {}; not started", path);
    return std::nullopt;
  }
  std::u16string command_line = EngineCommandLine(path, port);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process)) {
    logkit::Error("download engine: {} did not start (error {})", os::Utf16ToUtf8(kEngineName), GetLastError());
    return std::nullopt;
  }
  record.process_id = process.dwProcessId;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (!WriteRecord(path, record)) logkit::Warn("download engine: its process id could not be recorded");
  logkit::Info("download engine: started (process {}, port {})", record.process_id, port);
  return record;
}

DWORD FindEngineProcess() {
  DWORD recorded = RecordedEngine().process_id;
  if (recorded == 0) return 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE || snapshot == nullptr) return 0;
  DWORD found = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID != recorded) continue;
    if (std::u16string_view(entry.szExeFile).find(kEngineName) !=
        std::u16string_view::npos)
      found = recorded;
    break;
  }
  CloseHandle(snapshot);
  return found;
}

}  // namespace aria2
