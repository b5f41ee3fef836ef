// Kept apart so that only callers of this form need the registry helpers.
#include "foundation/process_runner.h"

bool RunInstallerAndCheck(const std::u16string& path, const std::u16string& parameters, PvJsonEx::Handle reg_keys) {
  return RunInstallerAndCheck(path, parameters, reg_keys, [](const std::u16string& key) { return RegKeyExists(key); });
}
