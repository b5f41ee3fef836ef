// The program's own (Windows) environment strings, kept apart from the host's
// so that host programs the program starts keep the host's PATH. Names are
// case-insensitive, as on Windows.
#pragma once

#include <optional>
#include <string>

namespace browser {

std::optional<std::u16string> GetProgramEnvironmentVariable(const std::u16string& name);
void SetProgramEnvironmentVariable(const std::u16string& name, const std::u16string& value);

}  // namespace browser
