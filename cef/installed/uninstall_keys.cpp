// Reading the uninstall keys: one record per listed program that a user
// would call installed (no updates, no components of another program).
#include <string>

#include "cef/installed/install_ravuzuz.h"
#include "platform/os/modules.h"
#include "platform/os/processes.h"
#include "platform/os/registry.h"

namespace {

constexpr char16_t kUninstallKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr DWORD kTextUnits = 1124;
constexpr DWORD kFlagUnits = 300;

// Asked at run time, as on systems whose kernel32 lacks it; no answer: no.
bool RunsUnderWow64() {
  using IsWow64ProcessFunction = BOOL (*)(HANDLE, BOOL*);
  auto function = reinterpret_cast<IsWow64ProcessFunction>(
      GetProcAddress(GetModuleHandleW(u"kernel32"), "IsWow64Process"));
  BOOL wow64 = FALSE;
  return function && function(GetCurrentProcess(), &wow64) && wow64;
}

// A value read into a zeroed buffer of `units` UTF-16 units, whatever its
// type; missing or too long reads as empty.
std::u16string ReadText(HKEY key, const char16_t* name, DWORD units) {
  std::u16string buffer(units, u'\0');
  DWORD bytes = (units - 1) * sizeof(char16_t);
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer.data()), &bytes) !=
      ERROR_SUCCESS)
    return {};
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  return buffer;
}

// A 4-byte value; `fallback` when it is missing or of another size.
DWORD ReadNumber(HKEY key, const char16_t* name, DWORD fallback) {
  DWORD value = 0;
  DWORD bytes = sizeof(value);
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &bytes) != ERROR_SUCCESS)
    return fallback;
  return value;
}

// Updates, components and entries with nothing to uninstall are not programs
// of their own.
bool IsPassedOver(HKEY key, const std::u16string& uninstall_string) {
  if (ReadText(key, u"ReleaseType", kFlagUnits) == u"Hotfix") return true;
  if (!ReadText(key, u"ParentKeyName", kFlagUnits).empty()) return true;
  if (ReadNumber(key, u"SystemComponent", 0) != 0) return true;
  if (!ReadText(key, u"ParentDisplayName", kFlagUnits).empty()) return true;
  return ReadNumber(key, u"WindowsInstaller", 0) != 1 && uninstall_string.empty();
}

}  // namespace

void CInstallRavuZuz::ScanUninstallKey(HKEY root, bool view64, InstalledSoftRecordList& list) {
  // Read rights only: the scan changes nothing, and a key the user may only
  // read is still a program the user has.
  REGSAM access = KEY_READ;
  if (view64) {
    access |= KEY_WOW64_64KEY;
  } else if (RunsUnderWow64()) {
    access |= KEY_WOW64_32KEY;
  }
  HKEY uninstall = nullptr;
  if (RegOpenKeyExW(root, kUninstallKey, 0, access, &uninstall) != ERROR_SUCCESS) return;
  const std::u16string root_name = root == HKEY_CURRENT_USER ? u"HKEY_CURRENT_USER\\" : u"HKEY_LOCAL_MACHINE\\";

  for (DWORD index = 0;; ++index) {
    if (stop_event_ && WaitForSingleObject(stop_event_, 0) == WAIT_OBJECT_0) break;
    char16_t name[kTextUnits] = {};
    DWORD name_chars = kTextUnits;
    if (RegEnumKeyExW(uninstall, index, name, &name_chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    if (name_chars == 0) continue;
    std::u16string subkey_path = std::u16string(kUninstallKey) + u"\\" + name;
    HKEY program = nullptr;
    if (RegOpenKeyExW(root, subkey_path.c_str(), 0, access, &program) != ERROR_SUCCESS) continue;

    InstalledSoftRecord record;
    record.display_name = ReadText(program, u"DisplayName", kTextUnits);
    std::u16string uninstall_string = ReadText(program, u"UninstallString", kTextUnits);
    record.display_version = ReadText(program, u"DisplayVersion", kTextUnits);
    record.install_location = ReadText(program, u"InstallLocation", kTextUnits);
    record.display_icon = ReadText(program, u"DisplayIcon", kTextUnits);
    if (!IsPassedOver(program, uninstall_string) && !record.display_name.empty()) {
      record.key_path = root_name + subkey_path;
      list.push_back(std::move(record));
    }
    RegCloseKey(program);
  }
  RegCloseKey(uninstall);
}

void CInstallRavuZuz::ReadUninstallKeys(InstalledSoftRecordList& list) {
  ScanUninstallKey(HKEY_LOCAL_MACHINE, false, list);
  ScanUninstallKey(HKEY_CURRENT_USER, false, list);
  if (RunsUnderWow64()) ScanUninstallKey(HKEY_LOCAL_MACHINE, true, list);
}
