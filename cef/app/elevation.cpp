#include "cef/app/elevation.h"

#include <cstdlib>

#include "platform/log/log.h"
#include "platform/os/last_error.h"
#include "platform/os/module_file.h"
#include "platform/os/processes.h"
#include "platform/os/security.h"
#include "platform/os/settings.h"
#include "platform/os/shell_execute.h"
#include "platform/os/system_info.h"

namespace {

bool IsAdministrator() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                &administrators)) {
    logkit::Error("entry: cannot make the Administrators SID (error {})", GetLastError());
    return false;
  }
  BOOL member = FALSE;
  if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
  FreeSid(administrators);
  return member != FALSE;
}

}  // namespace

bool RelaunchElevatedIfNeeded(const std::u16string& command_line) {
  if (IsAdministrator()) return true;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExW(&version) && version.dwMajorVersion < 6) return true;

  // Here "runas" starts the program like "open", so the copy would not be
  // elevated either: it is told it is the copy, and does not start another.
  if (os::Setting("elevated_relaunch", "") == "1") {
    logkit::Error("entry: still no administrator rights after the elevated start; ending");
    return false;
  }
  os::OverrideSetting("elevated_relaunch", std::string("1"));

  char16_t program[260] = {};
  GetModuleFileNameW(nullptr, program, 260);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.lpVerb = u"runas";
  info.lpFile = program;
  info.lpParameters = command_line.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&info)) {
    logkit::Info("entry: started an elevated copy; this one ends");
    std::exit(0);
  }
  DWORD error = GetLastError();
  os::OverrideSetting("elevated_relaunch", std::nullopt);
  if (error == ERROR_CANCELLED)
    logkit::Warn("entry: elevation was refused");
  else
    logkit::Error("entry: cannot start an elevated copy (error {})", error);
  return false;
}
