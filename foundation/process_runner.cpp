#include "foundation/process_runner.h"

#include <algorithm>
#include <vector>

#include "foundation/registry_utils.h"
#include "platform/log/log.h"
#include "platform/os/command_line.h"
#include "platform/os/dll_search.h"
#include "platform/os/last_error.h"
#include "platform/os/processes.h"
#include "platform/os/settings.h"
#include "platform/os/shell_execute.h"
#include "platform/os/text.h"

namespace {

constexpr DWORD kInstallerWaitMs = 180000;
constexpr long long kChildrenWaitDefaultMs = 30LL * 60 * 1000;
// The pause before the last look for what an installer left running.
constexpr DWORD kChildrenLookAgainMs = 200;

// The start both runners share: the DLL folder back to the default (the
// browser runtime's folder must not reach the child), no inheritance, no
// flags, the default show state.
bool Start(const std::u16string& path, const std::u16string& parameters, PROCESS_INFORMATION& info) {
  SetDllDirectoryW(nullptr);
  // The catalogue's parameters are a command-line fragment of their own.
  std::u16string line = os::QuoteArgument(path) + u" " + parameters;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWDEFAULT;
  info = PROCESS_INFORMATION{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    DWORD error = GetLastError();
    logkit::Error("start of \"{}\" failed (error {})", os::Utf16ToUtf8(path), error);
    SetLastError(error);
    return false;
  }
  return true;
}

void CloseBoth(PROCESS_INFORMATION& info) {
  DWORD error = GetLastError();
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  SetLastError(error);
}

// Every running direct child of `parent`, opened for waiting (at most 64).
std::vector<HANDLE> OpenChildren(DWORD parent) {
  std::vector<HANDLE> children;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    logkit::Warn("installer children: no process list (error {})", GetLastError());
    return children;
  }
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more && children.size() < MAXIMUM_WAIT_OBJECTS;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID != parent) continue;
    if (HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID)) children.push_back(child);
  }
  CloseHandle(snapshot);
  return children;
}

}  // namespace

bool RunProcess(const std::u16string& path, const std::u16string& parameters, unsigned wait_ms) {
  PROCESS_INFORMATION info;
  if (!Start(path, parameters, info)) return false;
  if (wait_ms) WaitForSingleObject(info.hThread, wait_ms);
  CloseBoth(info);
  return true;
}

bool RunInstallerAndCheck(const std::u16string& path, const std::u16string& parameters, PvJsonEx::Handle reg_keys,
                          const std::function<bool(const std::u16string&)>& key_exists, DWORD* exit_code) {
  PROCESS_INFORMATION info;
  if (!Start(path, parameters, info)) return false;
  if (WaitForSingleObject(info.hThread, kInstallerWaitMs) == WAIT_TIMEOUT)
    logkit::Warn("installer \"{}\" still runs after {} ms", os::Utf16ToUtf8(path), kInstallerWaitMs);
  if (exit_code && !GetExitCodeProcess(info.hProcess, exit_code)) *exit_code = STILL_ACTIVE;

  if (reg_keys.GetType() == PvJsonEx::TypeArray) {
    std::size_t count = reg_keys.Size();
    for (unsigned i = 0; i < count; ++i) {
      const char16_t* key = reg_keys[i].GetString();
      if (key && key_exists(key)) {
        CloseBoth(info);
        return true;
      }
    }
  }

  // The installer's handle stays open meanwhile, so its id keeps naming it.
  // What the installer left running is looked for again after each wait and
  // once more after a short pause: a child may start another, and one that
  // moved to a session of its own is known only once the system has handed
  // it to us.
  long long bound = std::clamp<long long>(os::SettingNumber("installer_children_wait_ms", kChildrenWaitDefaultMs), 0,
                                          INFINITE - 1);
  ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(bound);
  for (bool paused = false;;) {
    std::vector<HANDLE> children = OpenChildren(info.dwProcessId);
    if (children.empty()) {
      if (paused) break;
      paused = true;
      Sleep(kChildrenLookAgainMs);
      continue;
    }
    paused = false;
    ULONGLONG now = GetTickCount64();
    DWORD left = now >= deadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, INFINITE - 1));
    DWORD result = WaitForMultipleObjects(static_cast<DWORD>(children.size()), children.data(), TRUE, left);
    for (HANDLE child : children) CloseHandle(child);
    if (result == WAIT_TIMEOUT) {
      logkit::Warn("installer \"{}\": {} child process(es) still run after {} ms; no longer waited for",
                   os::Utf16ToUtf8(path), children.size(), bound);
      break;
    }
  }
  CloseBoth(info);
  return true;
}

bool RunInstallerAndCheck(const std::u16string& path, const std::u16string& parameters, PvJsonEx::Handle reg_keys) {
  return RunInstallerAndCheck(path, parameters, reg_keys, [](const std::u16string& key) { return RegKeyExists(key); });
}

bool ShowInExplorer(std::u16string path) {
  if (path.empty()) return false;
  std::replace(path.begin(), path.end(), u'/', u'\\');
  std::u16string parameters = u"/select, " + os::QuoteArgument(path);
  auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, u"open", u"explorer.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL));
  if (result <= 32) logkit::Error("cannot show \"{}\" in the file manager ({})", os::Utf16ToUtf8(path), result);
  return result > 32;
}
