#include "foundation/process_runner.h"

#include "platform/os/registry.h"
#include "platform/os/text.h"

bool RegKeyExists(const std::u16string& key_path) {
  auto slash = key_path.find(u'\\');
  if (slash == std::u16string::npos) return false;
  std::u16string_view root_name = std::u16string_view(key_path).substr(0, slash);
  HKEY root = nullptr;
  if (os::EqualsNoCase(root_name, u"HKEY_LOCAL_MACHINE"))
    root = HKEY_LOCAL_MACHINE;
  else if (os::EqualsNoCase(root_name, u"HKEY_CURRENT_USER"))
    root = HKEY_CURRENT_USER;
  else
    return false;
  std::u16string rest = key_path.substr(slash + 1);
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, rest.c_str(), 0, KEY_READ | view, &key) == ERROR_SUCCESS) {
      RegCloseKey(key);
      return true;
    }
  }
  return false;
}
