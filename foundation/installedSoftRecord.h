// One program listed under a Windows uninstall key, as the installed-software
// scanner reads it and the catalogue's software-information service gets it.
#pragma once

#include <string>
#include <vector>

struct InstalledSoftRecord {
  std::u16string display_icon;     // "DisplayIcon"
  std::u16string display_name;     // "DisplayName"; never empty in a kept record
  std::u16string display_version;  // "DisplayVersion"
  // "HKEY_LOCAL_MACHINE\" or "HKEY_CURRENT_USER\", then the uninstall key's
  // path, a backslash and the subkey name.
  std::u16string key_path;
  std::u16string install_location;  // "InstallLocation"
};

// The records of one scan, in enumeration order.
using InstalledSoftRecordList = std::vector<InstalledSoftRecord>;
