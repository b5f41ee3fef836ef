#include "platform/os/shell_execute.h"

#include <sys/stat.h>

#include <optional>

#include "platform/os/layer_log.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/os/processes.h"
#include "platform/os/registry.h"
#include "platform/os/program_files.h"
#include "platform/os/settings.h"
#include "platform/os/command_line.h"
#include "platform/os/text.h"

namespace os {
namespace {

bool IsAddress(std::u16string_view text) {
  // "scheme:" with a scheme of two characters or more; "C:" is a drive.
  auto colon = text.find(u':');
  if (colon == std::u16string_view::npos || colon < 2) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    char16_t c = text[i];
    bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
    if (!letter && !(i > 0 && other)) return false;
  }
  return true;
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view tail) {
  return text.size() >= tail.size() && EqualsNoCase(text.substr(text.size() - tail.size()), tail);
}

HANDLE Open(const std::string& target) {
  std::string opener = Setting("opener", "xdg-open");
  HANDLE process = StartHostProgram(opener, {target});
  if (!process) os::layer_log::Error("shell: the opener \"{}\" did not start for {}", opener, target);
  return process;
}

HANDLE StartWithCommandLine(std::u16string line, INT show) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return nullptr;
  CloseHandle(info.hThread);
  return info.hProcess;
}

// The shell's own registration of a program name: the default value of
// HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\<name>.
std::optional<std::string> AppPath(std::u16string name) {
  if (HasFolder(name)) return std::nullopt;
  if (FileNameOfPath(name).find(u'.') == std::u16string::npos) name += u".exe";
  HKEY key = nullptr;
  std::u16string path = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + name;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  std::u16string value(MAX_PATH * 2, u'\0');
  DWORD bytes = static_cast<DWORD>(value.size() * sizeof(char16_t));
  DWORD type = 0;
  LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  value.resize(bytes / sizeof(char16_t));
  if (auto nul = value.find(u'\0'); nul != std::u16string::npos) value.resize(nul);
  std::erase(value, u'"');
  auto host = HostPath(value);
  struct stat st;
  if (!host || stat(host->c_str(), &st) != 0) return std::nullopt;
  SetLastError(ERROR_SUCCESS);
  return host;
}

// The shell's open; the process started, or nullptr with the last error set.
HANDLE Execute(std::u16string_view verb, std::u16string file, std::u16string parameters, INT show) {
  if (!verb.empty() && !EqualsNoCase(verb, u"open") && !EqualsNoCase(verb, u"runas")) {
    os::layer_log::Error("shell: verb \"{}\" is not served", Utf16ToUtf8(verb));
    SetLastError(ERROR_NO_ASSOCIATION);
    return nullptr;
  }
  if (file.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (IsAddress(file)) return Open(Utf16ToUtf8(file));

  std::string host;
  struct stat st;
  if (auto given = HostPath(file); given && stat(given->c_str(), &st) == 0) {
    host = *given;
  } else {
    Resolved program;
    if (ResolveProgram(file, program)) {
      host = program.host;
    } else if (auto registered = AppPath(file)) {
      host = *registered;
    } else {
      return nullptr;
    }
    file = WindowsPath(host);
    if (stat(host.c_str(), &st) != 0) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
  }
  if (S_ISDIR(st.st_mode)) return Open(host);
  if (LooksRunnable(host))
    return StartWithCommandLine(QuoteArgument(WindowsPath(host)) + u" " + parameters, show);
  if (EndsWithNoCase(file, u".msi"))
    return StartWithCommandLine(u"MsiExec.exe /I " + QuoteArgument(WindowsPath(host)), show);
  if (EndsWithNoCase(file, u".exe") || EndsWithNoCase(file, u".com")) {
    os::layer_log::Error("shell: {} is not a program this system can run", host);
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  return Open(host);
}

INT_PTR ShellResult(HANDLE process) {
  if (process) return 42;
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND: return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
    case ERROR_BAD_EXE_FORMAT: return SE_ERR_BADFORMAT;
    case ERROR_NO_ASSOCIATION: return SE_ERR_NOASSOC;
    default: return SE_ERR_OOM;
  }
}

std::u16string Text(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }
std::u16string AnsiText(LPCSTR text) { return text ? AnsiToUtf16(text) : std::u16string(); }

}  // namespace
}  // namespace os

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR, INT show) {
  HANDLE process = os::Execute(os::Text(verb), os::Text(file), os::Text(parameters), show);
  INT_PTR result = os::ShellResult(process);
  if (process) CloseHandle(process);
  return reinterpret_cast<HINSTANCE>(result);
}

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR, INT show) {
  HANDLE process = os::Execute(os::AnsiText(verb), os::AnsiText(file), os::AnsiText(parameters), show);
  INT_PTR result = os::ShellResult(process);
  if (process) CloseHandle(process);
  return reinterpret_cast<HINSTANCE>(result);
}

BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->hProcess = nullptr;
  HANDLE process = os::Execute(os::Text(info->lpVerb), os::Text(info->lpFile), os::Text(info->lpParameters),
                               info->nShow);
  info->hInstApp = reinterpret_cast<HINSTANCE>(os::ShellResult(process));
  if (!process) return FALSE;
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS)
    info->hProcess = process;
  else
    CloseHandle(process);
  return TRUE;
}
