// Windows Installer products, kept where Windows keeps them, so that the
// program's registry reads find them: the product under
// HKLM\SOFTWARE\Classes\Installer\Products\<packed code> ("ProductName",
// "ProductIcon", "SourceList\PackageName"), its properties under
// HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Installer\UserData\S-1-5-18
// \Products\<packed code>\InstallProperties, and its uninstall entry
// ...\CurrentVersion\Uninstall\<code> with "WindowsInstaller" = 1 and
// "MsiExec.exe /X<code>" (in the 32-bit view for a 32-bit package).
// The MsiExec stand-in registers and removes products through these calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/win_types.h"

namespace os {

// The packed form of a product code: "{12345678-9ABC-DEF0-1234-56789ABCDEF0}"
// becomes "87654321CBA90FED21436587A9CBED0F" (the first three groups
// reversed, each byte of the rest with its two digits swapped). Empty for a
// text that is not a braced GUID; the case of the digits is made upper.
std::u16string PackGuid(std::u16string_view guid);
// The braced GUID of a packed code; empty when `packed` is not 32 hex digits.
std::u16string UnpackGuid(std::u16string_view packed);

struct InstallerProduct {
  std::u16string product_code;      // "{…}"
  std::u16string name;              // "ProductName", "DisplayName"
  std::u16string version;           // "major.minor.build"
  std::u16string publisher;
  std::u16string install_location;  // a Windows folder
  std::u16string icon;              // "ProductIcon", "DisplayIcon"
  std::u16string package_name;      // the package's file name
  std::u16string local_package;     // the package's cached copy
  DWORD estimated_size_kb = 0;
  DWORD language = 1033;
  bool x64 = false;                 // a 64-bit package: uninstall entry in the 64-bit view
};

// Writes every record of the product in one transaction. False (logged) when
// the product code is not a GUID or the registry refuses (no rights under HKLM).
bool RegisterInstallerProduct(const InstallerProduct& product);
// Removes every record of the product; true when nothing of it is left.
bool UnregisterInstallerProduct(std::u16string_view product_code);
std::optional<InstallerProduct> FindInstallerProduct(std::u16string_view product_code);
// Products in the order of their packed codes, as the registry lists them.
std::vector<InstallerProduct> ListInstallerProducts();

}  // namespace os
