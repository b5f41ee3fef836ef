// Helpers shared by the JSON suites: readable texts in failure messages.
#pragma once

#include <string>
#include <string_view>

#include "foundation/PvJsonEx.h"
#include "platform/os/text.h"

namespace jsontest {

inline std::u16string W(std::string_view utf8) { return os::Utf8ToUtf16(utf8); }
inline std::string U8(std::u16string_view text) { return os::Utf16ToUtf8(text); }

// The compact text of a parsed document, or "<fails>" when it does not parse.
inline std::string Reparse(std::string_view utf8) {
  PvJsonEx::Document doc;
  if (!doc.Parse(W(utf8))) return "<fails>";
  return U8(doc.Serialize());
}

}  // namespace jsontest
