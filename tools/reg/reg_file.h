// .reg files in the format the registry editor writes
// ("Windows Registry Editor Version 5.00"): UTF-16LE with a byte-order mark
// and CRLF line ends on export. Import also reads UTF-8 after its byte-order
// mark, files without a mark in the ANSI code page, and the older "REGEDIT4"
// format (ANSI, its expandable and multiple texts in ANSI bytes).
#pragma once

#include <string>
#include <string_view>

#include "platform/os/win_types.h"
#include "tools/reg/reg_key_name.h"

namespace regtool {

inline constexpr char16_t kRegFileHeader[] = u"Windows Registry Editor Version 5.00";
inline constexpr char16_t kRegFile4Header[] = u"REGEDIT4";

// The key and everything below it, in the view `view` (KEY_WOW64_32KEY or
// KEY_WOW64_64KEY), as the text of a .reg file. Subkeys follow their parent in
// enumeration order; values keep their order.
LSTATUS ExportKey(const KeyName& name, REGSAM view, std::u16string& text);
// The bytes of the file: the byte-order mark, then UTF-16LE.
std::string EncodeRegFile(std::u16string_view text);

// Applies a .reg file in one transaction: all of it or, on an error, nothing.
// `error` names the line at fault.
bool ImportRegFile(std::string_view bytes, REGSAM view, std::string& error);

}  // namespace regtool
