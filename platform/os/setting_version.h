// Whether a setting's override was set anew, for a reader that keeps state
// from one value (the scripted dialog answers' position): the same value set
// again is a new start. Implemented with the overrides (settings.cpp).
#pragma once

#include <string_view>

namespace os {

// Changes each time the setting's override is set or removed.
unsigned long long SettingVersion(std::string_view name);

}  // namespace os
