#include "platform/os/environment.h"

#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/os/known_folders.h"
#include "platform/os/last_error.h"
#include "platform/os/text.h"
#include "platform/os/user.h"
#include "platform/os/win_buffers.h"

namespace os {
namespace {

// Values are never freed, so that _wgetenv's pointers stay valid.
using Table = std::map<std::u16string, const std::u16string*, LessNoCase>;

std::mutex& TableLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

const std::u16string* Keep(std::u16string value) { return new std::u16string(std::move(value)); }

Table InitialTable() {
  std::u16string user = WindowsUserName();
  std::u16string profile = UserProfileFolder();
  std::u16string computer = ComputerName();
  long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
  std::u16string system = SystemFolder();
  std::u16string common32 = ProgramFilesFolder() + u"\\Common Files";
  std::u16string common64 = ProgramFiles64Folder() + u"\\Common Files";
  const std::pair<const char16_t*, std::u16string> values[] = {
      {u"ALLUSERSPROFILE", ProgramDataFolder()},
      {u"APPDATA", RoamingAppDataFolder()},
      {u"CommonProgramFiles", common32},
      {u"COMPUTERNAME", computer},
      {u"ComSpec", system + u"\\cmd.exe"},
      {u"HOMEDRIVE", u"C:"},
      {u"HOMEPATH", profile.substr(2)},
      {u"LOCALAPPDATA", LocalAppDataFolder()},
      {u"NUMBER_OF_PROCESSORS", Utf8ToUtf16(std::to_string(cpus > 0 ? cpus : 1))},
      {u"OS", u"Windows_NT"},
      {u"Path", system + u";" + WindowsFolder() + u";" + system + u"\\Wbem;" + system +
                    u"\\WindowsPowerShell\\v1.0\\"},
      {u"PATHEXT", u".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"},
      {u"PROCESSOR_ARCHITECTURE", u"x86"},
      {u"ProgramData", ProgramDataFolder()},
      {u"ProgramFiles", ProgramFilesFolder()},
      {u"PUBLIC", PublicFolder()},
      {u"SystemDrive", u"C:"},
      {u"SystemRoot", WindowsFolder()},
      {u"TEMP", TempFolder()},
      {u"TMP", TempFolder()},
      {u"USERDOMAIN", computer},
      {u"USERNAME", user},
      {u"USERPROFILE", profile},
      {u"windir", WindowsFolder()},
  };
  Table table;
  for (const auto& [name, value] : values) table.emplace(name, Keep(value));
  if (UnderWow64()) {
    // What WOW64 adds for a 32-bit program on 64-bit Windows.
    const std::pair<const char16_t*, std::u16string> wow64[] = {
        {u"CommonProgramFiles(x86)", common32},
        {u"CommonProgramW6432", common64},
        {u"PROCESSOR_ARCHITEW6432", u"AMD64"},
        {u"ProgramFiles(x86)", ProgramFilesFolder()},
        {u"ProgramW6432", ProgramFiles64Folder()},
    };
    for (const auto& [name, value] : wow64) table.emplace(name, Keep(value));
  }
  return table;
}

Table*& TablePointer() {
  static Table* table = nullptr;
  return table;
}

// Call with TableLock() held.
Table& Variables() {
  Table*& table = TablePointer();
  if (!table) table = new Table(InitialTable());
  return *table;
}

const std::u16string* Find(std::u16string_view name) {
  std::lock_guard<std::mutex> guard(TableLock());
  auto& table = Variables();
  auto it = table.find(name);
  return it == table.end() ? nullptr : it->second;
}

}  // namespace

std::optional<std::u16string> WindowsEnvironmentVariable(std::u16string_view name) {
  if (const std::u16string* value = Find(name)) return *value;
  return std::nullopt;
}

void SetWindowsEnvironmentVariable(std::u16string_view name, std::optional<std::u16string> value) {
  std::lock_guard<std::mutex> guard(TableLock());
  auto& table = Variables();
  auto it = table.find(name);
  if (!value) {
    if (it != table.end()) table.erase(it);
  } else if (it != table.end()) {
    it->second = Keep(std::move(*value));
  } else {
    table.emplace(std::u16string(name), Keep(std::move(*value)));
  }
}

std::vector<std::pair<std::u16string, std::u16string>> WindowsEnvironment() {
  std::lock_guard<std::mutex> guard(TableLock());
  std::vector<std::pair<std::u16string, std::u16string>> out;
  for (const auto& [name, value] : Variables()) out.emplace_back(name, *value);
  return out;
}

std::u16string ExpandWindowsEnvironment(std::u16string_view text) {
  std::u16string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find(u'%', pos);
    if (open == std::u16string_view::npos) {
      out += text.substr(pos);
      break;
    }
    out += text.substr(pos, open - pos);
    std::size_t close = text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) {  // no closing sign: kept as written
      out += text.substr(open);
      break;
    }
    std::u16string_view name = text.substr(open + 1, close - open - 1);
    const std::u16string* value = name.empty() ? nullptr : Find(name);
    if (value)
      out += *value;
    else
      out += text.substr(open, close - open + 1);
    pos = close + 1;
  }
  return out;
}

void ResetWindowsEnvironment() {
  std::lock_guard<std::mutex> guard(TableLock());
  TablePointer() = new Table(InitialTable());  // the old values stay allocated
}

}  // namespace os

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  const std::u16string* value = name ? os::Find(name) : nullptr;
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  SetLastError(ERROR_SUCCESS);
  return os::CopyOrNeededSize(*value, buffer, size);
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  std::u16string_view view = name ? std::u16string_view(name) : std::u16string_view();
  if (view.empty() || view.find(u'=') != std::u16string_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  os::SetWindowsEnvironmentVariable(view, value ? std::optional<std::u16string>(value) : std::nullopt);
  return TRUE;
}

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
  std::u16string expanded = os::ExpandWindowsEnvironment(source ? source : u"");
  DWORD needed = static_cast<DWORD>(expanded.size() + 1);
  if (destination && size >= needed) os::CopyTruncated(expanded, destination, size);
  return needed;
}

const WCHAR* _wgetenv(const WCHAR* name) {
  const std::u16string* value = name ? os::Find(name) : nullptr;
  return value ? value->c_str() : nullptr;
}
