// Key names as reg.exe takes them: a root ("HKLM" or "HKEY_LOCAL_MACHINE",
// in any case) and the path below it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/os/win_types.h"

namespace regtool {

struct KeyName {
  HKEY root = nullptr;
  std::u16string root_name;  // the long form: "HKEY_LOCAL_MACHINE"
  std::u16string sub_key;    // without leading or trailing '\'

  // The name as reg prints it: the long root name, then the path.
  std::u16string Full() const { return sub_key.empty() ? root_name : root_name + u"\\" + sub_key; }
  std::u16string Child(std::u16string_view name) const;
};

// Nothing for an unknown root, a remote machine ("\\host\...") or an empty name.
std::optional<KeyName> ParseKeyName(std::u16string_view text);

}  // namespace regtool
