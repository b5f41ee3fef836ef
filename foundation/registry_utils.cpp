#include "foundation/registry_utils.h"

#include "platform/os/registry.h"
#include "platform/os/text.h"

bool QueryRegStringValue(HKEY key, const char16_t* value_name, std::u16string& text) {
  if (!key) return false;
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key, value_name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // The value may change between the size query and the read; ask again
  // while it grows.
  std::u16string buffer;
  for (int attempt = 0; attempt < 4; ++attempt) {
    buffer.assign(bytes / sizeof(char16_t) + 1, u'\0');
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(char16_t));
    LSTATUS status =
        RegQueryValueExW(key, value_name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size);
    if (status == ERROR_MORE_DATA) {
      bytes = size;
      continue;
    }
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    buffer.resize(size / sizeof(char16_t));
    text.assign(buffer.c_str());
    return true;
  }
  return false;
}

bool SplitRootKeyPath(const std::u16string& key_path, HKEY& root, std::u16string& subkey) {
  const std::size_t slash = key_path.find(u'\\');
  if (slash == std::u16string::npos) return false;
  const std::u16string_view root_name = std::u16string_view(key_path).substr(0, slash);
  if (os::EqualsNoCase(root_name, u"HKEY_LOCAL_MACHINE"))
    root = HKEY_LOCAL_MACHINE;
  else if (os::EqualsNoCase(root_name, u"HKEY_CURRENT_USER"))
    root = HKEY_CURRENT_USER;
  else
    return false;
  subkey = key_path.substr(slash + 1);
  return true;
}

bool RegKeyExists(const std::u16string& key_path) {
  HKEY root = nullptr;
  std::u16string subkey;
  if (!SplitRootKeyPath(key_path, root, subkey)) return false;
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ | view, &key) == ERROR_SUCCESS) {
      RegCloseKey(key);
      return true;
    }
  }
  return false;
}
