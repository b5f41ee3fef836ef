// Reading the uninstall keys of the registry into program rows.
#pragma once

#include "cef/uninstall/uninstall_records.h"
#include "platform/os/win_types.h"

// The main window's caption: the manager's own entry is never listed.
constexpr char16_t kOwnProductName[] = u"岚柏软件管家";
constexpr char16_t kMsiExecIcon[] = u"C:\\Windows\\SYSTEM32\\MsiExec.exe";

// Appends the program rows of the uninstall key
// ("SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall") under `root`
// (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER), in the
// 64-bit view when `view64`. The stop event (may be NULL) is tested before
// each subkey; a signalled one ends the enumeration.
void ListUninstallKey(HKEY root, bool view64, HANDLE stop_event, UninstallSoftList& list);

// The "ProductIcon" of the Windows Installer product named exactly
// `display_name` under root's "SOFTWARE\Classes\Installer\Products", or empty.
std::u16string FindMsiProductIcon(const std::u16string& display_name, HKEY root, bool view64, HANDLE stop_event);

// The three listings of a full read: HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER,
// and the 64-bit view of HKEY_LOCAL_MACHINE when the program runs under WOW64.
void ListAllUninstallKeys(HANDLE stop_event, UninstallSoftList& list);
