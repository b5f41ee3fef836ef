#include "cef/uninstall/uninstall_keys.h"

#include "cef/installed/uninstall_entry.h"
#include "platform/os/handles.h"
#include "platform/os/registry.h"
#include "platform/os/system_info.h"

namespace {

constexpr char16_t kInstallerProducts[] = u"SOFTWARE\\Classes\\Installer\\Products";

bool Stopped(HANDLE stop_event) { return stop_event && WaitForSingleObject(stop_event, 0) == WAIT_OBJECT_0; }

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
  const REGSAM access = UninstallKeyAccess(view64);
  HKEY uninstall = nullptr;
  if (RegOpenKeyExW(root, kUninstallKeyPath, 0, access, &uninstall) != ERROR_SUCCESS) return;
  const std::u16string root_name = root == HKEY_CURRENT_USER ? u"HKEY_CURRENT_USER\\" : u"HKEY_LOCAL_MACHINE\\";
  for (DWORD index = 0;; ++index) {
    if (Stopped(stop_event)) break;
    char16_t name[kEntryTextUnits] = {};
    DWORD name_chars = kEntryTextUnits;
    if (RegEnumKeyExW(uninstall, index, name, &name_chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    if (name[0] == 0) continue;
    const std::u16string sub_path = std::u16string(kUninstallKeyPath) + u"\\" + name;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, sub_path.c_str(), 0, access, &key) != ERROR_SUCCESS) continue;
    UninstallSoftRecord record;
    const std::u16string product_icon = ReadEntryText(key, u"ProductIcon");
    record.icon = ReadEntryText(key, u"DisplayIcon");
    record.display_name = ReadEntryText(key, u"DisplayName");
    record.install_location = ReadEntryText(key, u"InstallLocation");
    record.publisher = ReadEntryText(key, u"Publisher");
    record.size = static_cast<std::uint64_t>(ReadEntryNumber(key, u"EstimatedSize", 0)) * 1000;
    record.uninstall_command = ReadEntryText(key, u"UninstallString");
    // The manager's own uninstaller is not offered.
    const bool own = record.uninstall_command.find(u"RavuZuz.exe", 1) != std::u16string::npos;
    record.display_version = ReadEntryText(key, u"DisplayVersion");
    record.install_date = LastWriteTime(key);
    const bool skip = own || IsPassedOverEntry(key, record.uninstall_command) || record.display_name.empty() ||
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
  const REGSAM access = UninstallKeyAccess(view64);
  HKEY products = nullptr;
  if (RegOpenKeyExW(root, kInstallerProducts, 0, access, &products) != ERROR_SUCCESS) return {};
  std::u16string icon;
  bool found = false;
  for (DWORD index = 0; !found; ++index) {
    if (Stopped(stop_event)) break;
    char16_t name[kEntryTextUnits] = {};
    DWORD name_chars = kEntryTextUnits;
    if (RegEnumKeyExW(products, index, name, &name_chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    HKEY product = nullptr;
    if (RegOpenKeyExW(products, name, 0, access, &product) != ERROR_SUCCESS) continue;
    // The first product of that exact name answers, even without an icon.
    found = ReadEntryText(product, u"ProductName") == display_name;
    if (found) icon = ReadEntryText(product, u"ProductIcon");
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
