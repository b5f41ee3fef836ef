// Reading the uninstall keys: one record per listed program that a user
// would call installed (no updates, no components of another program).
#include <string>

#include "cef/installed/install_ravuzuz.h"
#include "cef/installed/uninstall_entry.h"
#include "platform/os/handles.h"
#include "platform/os/registry.h"


void CInstallRavuZuz::ScanUninstallKey(HKEY root, bool view64, InstalledSoftRecordList& list) {
  const REGSAM access = UninstallKeyAccess(view64);
  HKEY uninstall = nullptr;
  if (RegOpenKeyExW(root, kUninstallKeyPath, 0, access, &uninstall) != ERROR_SUCCESS) return;
  const std::u16string root_name = root == HKEY_CURRENT_USER ? u"HKEY_CURRENT_USER\\" : u"HKEY_LOCAL_MACHINE\\";

  for (DWORD index = 0;; ++index) {
    if (stop_event_ && WaitForSingleObject(stop_event_, 0) == WAIT_OBJECT_0) break;
    char16_t name[kEntryTextUnits] = {};
    DWORD name_chars = kEntryTextUnits;
    if (RegEnumKeyExW(uninstall, index, name, &name_chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    if (name_chars == 0) continue;
    std::u16string subkey_path = std::u16string(kUninstallKeyPath) + u"\\" + name;
    HKEY program = nullptr;
    if (RegOpenKeyExW(root, subkey_path.c_str(), 0, access, &program) != ERROR_SUCCESS) continue;

    InstalledSoftRecord record;
    record.display_name = ReadEntryText(program, u"DisplayName");
    std::u16string uninstall_string = ReadEntryText(program, u"UninstallString");
    record.display_version = ReadEntryText(program, u"DisplayVersion");
    record.install_location = ReadEntryText(program, u"InstallLocation");
    record.display_icon = ReadEntryText(program, u"DisplayIcon");
    if (!IsPassedOverEntry(program, uninstall_string) && !record.display_name.empty()) {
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
