#include "platform/os/host_environment.h"

#include <map>

#include "platform/os/module_file.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "platform/os/user.h"

extern char** environ;

namespace os {

std::vector<std::string> HostChildEnvironment() {
  std::map<std::string, std::string> block;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string text(*entry);
    auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    block.emplace(text.substr(0, eq), text.substr(eq + 1));
  }
  block[SettingEnvName("prefix")] = PrefixDir();
  block[SettingEnvName("user_name")] = Utf16ToUtf8(WindowsUserName());
  // Installers find the program folder's commands (reg, shortcut) through it.
  block[SettingEnvName("program_dir")] = ProgramHostDir();
  for (const auto& [name, value] : SettingOverrides()) block[SettingEnvName(name)] = value;
  std::vector<std::string> out;
  out.reserve(block.size());
  for (const auto& [name, value] : block) out.push_back(name + "=" + value);
  return out;
}

}  // namespace os
