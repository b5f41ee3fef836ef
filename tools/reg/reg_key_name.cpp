#include "tools/reg/reg_key_name.h"

#include "platform/os/registry.h"
#include "platform/os/text.h"

namespace regtool {

std::u16string KeyName::Child(std::u16string_view name) const {
  std::u16string path = sub_key;
  if (!path.empty()) path += u'\\';
  path += name;
  return path;
}

std::optional<KeyName> ParseKeyName(std::u16string_view text) {
  if (text.substr(0, 2) == u"\\\\") return std::nullopt;
  std::size_t slash = text.find(u'\\');
  std::u16string_view root = text.substr(0, slash);
  std::u16string_view rest = slash == std::u16string_view::npos ? std::u16string_view() : text.substr(slash + 1);
  while (!rest.empty() && rest.back() == u'\\') rest.remove_suffix(1);

  struct Root {
    const char16_t* short_name;
    const char16_t* long_name;
    HKEY key;
  };
  const Root roots[] = {
      {u"HKLM", u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {u"HKCU", u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {u"HKCR", u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
      {u"HKU", u"HKEY_USERS", HKEY_USERS},
  };
  for (const Root& candidate : roots) {
    if (os::EqualsNoCase(root, candidate.short_name) || os::EqualsNoCase(root, candidate.long_name)) {
      KeyName name;
      name.root = candidate.key;
      name.root_name = candidate.long_name;
      name.sub_key = std::u16string(rest);
      return name;
    }
  }
  return std::nullopt;
}

}  // namespace regtool
