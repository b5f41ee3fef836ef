#include "cef/installed/uninstall_entry.h"

#include "platform/os/modules.h"
#include "platform/os/processes.h"
#include "platform/os/registry.h"

bool RunsUnderWow64() {
  using IsWow64ProcessFunction = BOOL (*)(HANDLE, BOOL*);
  auto function = reinterpret_cast<IsWow64ProcessFunction>(
      GetProcAddress(GetModuleHandleW(u"kernel32"), "IsWow64Process"));
  BOOL wow64 = FALSE;
  return function && function(GetCurrentProcess(), &wow64) && wow64;
}

REGSAM UninstallKeyAccess(bool view64) {
  REGSAM access = KEY_READ;
  if (view64) {
    access |= KEY_WOW64_64KEY;
  } else if (RunsUnderWow64()) {
    access |= KEY_WOW64_32KEY;
  }
  return access;
}

std::u16string ReadEntryText(HKEY key, const char16_t* name, DWORD units) {
  std::u16string buffer(units, u'\0');
  DWORD bytes = (units - 1) * sizeof(char16_t);
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer.data()), &bytes) !=
      ERROR_SUCCESS)
    return {};
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  return buffer;
}

DWORD ReadEntryNumber(HKEY key, const char16_t* name, DWORD fallback) {
  DWORD value = 0;
  DWORD bytes = sizeof(value);
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &bytes) != ERROR_SUCCESS)
    return fallback;
  return value;
}

bool IsPassedOverEntry(HKEY key, const std::u16string& uninstall_string) {
  if (ReadEntryText(key, u"ReleaseType", kEntryFlagUnits) == u"Hotfix") return true;
  if (!ReadEntryText(key, u"ParentKeyName", kEntryFlagUnits).empty()) return true;
  if (ReadEntryNumber(key, u"SystemComponent", 0) != 0) return true;
  if (!ReadEntryText(key, u"ParentDisplayName", kEntryFlagUnits).empty()) return true;
  return ReadEntryNumber(key, u"WindowsInstaller", 0) != 1 && uninstall_string.empty();
}
