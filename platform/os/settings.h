// Settings of the OS layer.
//
// Each setting has a name (for example "prefix" or "code_page"). Its value is,
// in this order: an override set in this process (tests), the environment
// variable ORLENMARK_<NAME> in upper case (so that the stand-ins, the `reg`
// command and installers started by the program see the same values), or the
// default the caller gives. docs/ARCHITECTURE.md lists every setting.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace os {

std::string Setting(std::string_view name, std::string_view default_value);
long long SettingNumber(std::string_view name, long long default_value);

// Overrides a setting in this process only; an empty optional removes the
// override. Meant for tests and for the program entry.
void OverrideSetting(std::string_view name, std::optional<std::string> value);

// Every setting overridden in this process, as (name, value), so that child
// processes can be given the same values through their environment.
std::vector<std::pair<std::string, std::string>> SettingOverrides();

// The environment variable that carries a setting to child processes.
std::string SettingEnvName(std::string_view name);

}  // namespace os
