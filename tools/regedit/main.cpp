// The prefix's "regedit.exe": records the key it was asked to open, the
// "LastKey" value that the registry-editor hand-off writes first.
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "platform/os/text.h"
#include "tools/stand-in-log/stand_in_log.h"

namespace {

std::string LastKey() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return {};
  std::u16string value(1024, u'\0');
  DWORD bytes = static_cast<DWORD>(value.size() * sizeof(char16_t));
  DWORD type = 0;
  LSTATUS status =
      RegQueryValueExW(key, u"LastKey", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  value.resize(bytes / sizeof(char16_t));
  if (auto nul = value.find(u'\0'); nul != std::u16string::npos) value.resize(nul);
  return os::Utf16ToUtf8(value);
}

}  // namespace

int main(int argc, char** argv) {
  return standin::RecordStart("regedit.exe", argc, argv, {"LastKey=" + LastKey()}) ? 0 : 1;
}
