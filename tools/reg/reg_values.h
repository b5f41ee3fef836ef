// Value types and data as reg.exe reads them from a command line and prints
// them in query results.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/os/win_types.h"

namespace regtool {

// The type a /t option names ("REG_SZ", any case); nothing for a type reg
// cannot write.
std::optional<DWORD> TypeFromName(std::u16string_view name);
std::u16string TypeName(DWORD type);

// The bytes that /d `text` stands for with type `type`. For REG_MULTI_SZ the
// texts are split at `separator` when one is given, else at the two
// characters "\0". False with `error` set when the text does not fit the type.
bool DataFromText(DWORD type, std::u16string_view text, std::optional<char16_t> separator,
                  std::string& bytes, std::string& error);

// The data as a query prints it: texts as they are, REG_MULTI_SZ joined with
// "\0", numbers in hexadecimal with "0x", anything else as hex digits.
std::u16string DataForQuery(DWORD type, std::string_view bytes);

}  // namespace regtool
