// The prefix's "explorer.exe": `/select, <path>` shows the item in the
// desktop's file manager (org.freedesktop.FileManager1.ShowItems over D-Bus,
// through the host's gdbus), else opens the item's folder with the desktop's
// opener; a plain path opens that folder.
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/os/paths.h"
#include "platform/os/processes.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "tools/stand-in-log/stand_in_log.h"

namespace {

constexpr DWORD kWaitMs = 10000;

std::string FileUri(const std::string& host) {
  static const char* kHex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : host) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                 c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

// Runs a host program and waits a bounded time; true when it ended with 0.
bool RunHost(const std::string& program, const std::vector<std::string>& arguments) {
  HANDLE process = os::StartHostProgram(program, arguments);
  if (!process) return false;
  DWORD code = 1;
  if (WaitForSingleObject(process, kWaitMs) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code == 0;
}

bool ShowItem(const std::string& host) {
  std::string gdbus = os::Setting("gdbus", "gdbus");
  if (RunHost(gdbus, {"call", "--session", "--timeout", "5", "--dest", "org.freedesktop.FileManager1",
                      "--object-path", "/org/freedesktop/FileManager1", "--method",
                      "org.freedesktop.FileManager1.ShowItems", "['" + FileUri(host) + "']", ""}))
    return true;
  logkit::Info("explorer.exe: no file manager on the session bus; opening the folder");
  auto slash = host.rfind('/');
  return RunHost(os::Setting("opener", "xdg-open"), {slash == 0 ? "/" : host.substr(0, slash)});
}

}  // namespace

int main(int argc, char** argv) {
  standin::RecordStart("explorer.exe", argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  bool select = false;
  std::string target;
  if (!args.empty() && os::EqualsNoCaseAscii(args[0].substr(0, 8), "/select,")) {
    select = true;
    target = args[0].substr(8);
    if (target.empty() && args.size() > 1) target = args[1];
  } else if (!args.empty()) {
    target = args[0];
  }
  if (target.empty()) return 1;
  auto host = os::HostPath(os::Utf8ToUtf16(target));
  if (!host) {
    logkit::Error("explorer.exe: \"{}\" names no host path", target);
    return 1;
  }
  bool ok = select ? ShowItem(*host) : RunHost(os::Setting("opener", "xdg-open"), {*host});
  return ok ? 0 : 1;
}
