#include "cef/uninstall/uninstall_keys.h"

#include "platform/os/handles.h"
#include "platform/os/modules.h"
#include "platform/os/processes.h"
#include "platform/os/registry.h"
#include "platform/os/system_info.h"

namespace {

constexpr char16_t kUninstallKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char16_t kInstallerProducts[] = u"SOFTWARE\\Classes\\Installer\\Products";
constexpr DWORD kNameChars = 1124;
constexpr DWORD kFlagChars = 300;

using IsWow64ProcessFn = BOOL (*)(HANDLE, BOOL*);

bool RunsUnderWow64() {
  HMODULE kernel = GetModuleHandleW(u"kernel32");
  auto is_wow64 = kernel ? reinterpret_cast<IsWow64ProcessFn>(GetProcAddress(kernel, "IsWow64Process")) : nullptr;
  BOOL wow64 = FALSE;
  return is_wow64 && is_wow64(GetCurrentProcess(), &wow64) && wow64;
}

REGSAM AccessMask(bool view64) {
  REGSAM mask = KEY_ALL_ACCESS;
  if (view64) return mask | KEY_WOW64_64KEY;
  if (RunsUnderWow64()) mask |= KEY_WOW64_32KEY;
  return mask;
}

bool Stopped(HANDLE stop_event) { return stop_event && WaitForSingleObject(stop_event, 0) == WAIT_OBJECT_0; }

// A text value into a zeroed buffer of `chars` units; empty when it is
// missing or does not fit. The value's type plays no part.
std::u16string ReadText(HKEY key, const char16_t* name, DWORD chars = kNameChars) {
  std::u16string buffer(chars, u'\0');
  DWORD bytes = (chars - 1) * sizeof(char16_t);
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer.data()), &bytes) !=
      ERROR_SUCCESS)
    return {};
  return std::u16string(buffer.c_str());
}

bool ReadNumber(HKEY key, const char16_t* name, DWORD& value) {
  DWORD bytes = sizeof(value);
  value = 0;
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &bytes) != ERROR_SUCCESS ||
      bytes != sizeof(value)) {
    value = 0;
    return false;
  }
  return true;
}

bool PassedOver(HKEY key, const std::u16string& uninstall_command) {
  if (ReadText(key, u"ReleaseType", kFlagChars) == u"Hotfix") return true;
  if (!ReadText(key, u"ParentKeyName", kFlagChars).empty()) return true;
  DWORD number = 0;
  if (ReadNumber(key, u"SystemComponent", number) && number != 0) return true;
  if (!ReadText(key, u"ParentDisplayName", kFlagChars).empty()) return true;
  ReadNumber(key, u"WindowsInstaller", number);
  return number != 1 && uninstall_command.empty();
}

SYSTEMTIME LastWriteTime(HKEY key) {
  FILETIME written{};
  SYSTEMTIME date{};
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       &written) != ERROR_SUCCESS ||
      !FileTimeToSystemTime(&written, &date))
    return SYSTEMTIME{};
  return date;
}

}  // namespace

void ListUninstallKey(HKEY root, bool view64, HANDLE stop_event, UninstallSoftList& list) {
  const REGSAM mask = AccessMask(view64);
  HKEY uninstall = nullptr;
  if (RegOpenKeyExW(root, kUninstallKey, 0, mask, &uninstall) != ERROR_SUCCESS) return;
  const std::u16string root_name = root == HKEY_CURRENT_USER ? u"HKEY_CURRENT_USER\\" : u"HKEY_LOCAL_MACHINE\\";
  for (DWORD index = 0;; ++index) {
    if (Stopped(stop_event)) break;
    char16_t name[kNameChars] = {};
    DWORD name_chars = kNameChars;
    if (RegEnumKeyExW(uninstall, index, name, &name_chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    if (name[0] == 0) continue;
    const std::u16string sub_path = std::u16string(kUninstallKey) + u"\\" + name;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, sub_path.c_str(), 0, mask, &key) != ERROR_SUCCESS) continue;
    UninstallSoftRecord record;
    const std::u16string product_icon = ReadText(key, u"ProductIcon");
    record.icon = ReadText(key, u"DisplayIcon");
    record.display_name = ReadText(key, u"DisplayName");
    record.install_location = ReadText(key, u"InstallLocation");
    record.publisher = ReadText(key, u"Publisher");
    DWORD kilobytes = 0;
    ReadNumber(key, u"EstimatedSize", kilobytes);
    record.size = static_cast<std::uint64_t>(kilobytes) * 1000;
    record.uninstall_command = ReadText(key, u"UninstallString");
    // The manager's own uninstaller is not offered.
    const bool own = record.uninstall_command.find(u"RavuZuz.exe", 1) != std::u16string::npos;
    record.display_version = ReadText(key, u"DisplayVersion");
    record.install_date = LastWriteTime(key);
    const bool skip = own || PassedOver(key, record.uninstall_command) || record.display_name.empty() ||
                      record.display_name == kOwnProductName;
    RegCloseKey(key);
    if (skip) continue;
    record.key_path = root_name + sub_path;
    record.wow64_view = view64;
    if (product_icon.empty() && record.icon.empty()) {
      std::u16string msi_icon = FindMsiProductIcon(record.display_name, root, view64, stop_event);
      if (!msi_icon.empty()) record.icon = msi_icon;
    }
    if (record.icon.empty()) record.icon = record.uninstall_command;
    if (record.icon.empty() || record.icon.find(u"MsiExec.exe") != std::u16string::npos) record.icon = kMsiExecIcon;
    list.push_back(std::move(record));
  }
  RegCloseKey(uninstall);
}

std::u16string FindMsiProductIcon(const std::u16string& display_name, HKEY root, bool view64, HANDLE stop_event) {
  const REGSAM mask = AccessMask(view64);
  HKEY products = nullptr;
  if (RegOpenKeyExW(root, kInstallerProducts, 0, mask, &products) != ERROR_SUCCESS) return {};
  std::u16string icon;
  bool found = false;
  for (DWORD index = 0; !found; ++index) {
    if (Stopped(stop_event)) break;
    char16_t name[kNameChars] = {};
    DWORD name_chars = kNameChars;
    if (RegEnumKeyExW(products, index, name, &name_chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    HKEY product = nullptr;
    if (RegOpenKeyExW(products, name, 0, mask, &product) != ERROR_SUCCESS) continue;
    // The first product of that exact name answers, even without an icon.
    found = ReadText(product, u"ProductName") == display_name;
    if (found) icon = ReadText(product, u"ProductIcon");
    RegCloseKey(product);
  }
  RegCloseKey(products);
  return icon;
}

void ListAllUninstallKeys(HANDLE stop_event, UninstallSoftList& list) {
  ListUninstallKey(HKEY_LOCAL_MACHINE, false, stop_event, list);
  ListUninstallKey(HKEY_CURRENT_USER, false, stop_event, list);
  if (RunsUnderWow64()) ListUninstallKey(HKEY_LOCAL_MACHINE, true, stop_event, list);
}
