// Reading members of the catalogue's JSON texts the way every reply reader
// here wants them: a missing member or one of another type reads as empty
// text or 0, and integers are taken as their low 32 bits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/PvJsonEx.h"

namespace discovery {

// The document's root (invalid when it has none).
PvJsonEx::Handle Root(const PvJsonEx::Document& document);
// The entries of the member `key` in order: an array's elements, or an
// object's member values; none for anything else.
std::vector<PvJsonEx::Handle> Entries(PvJsonEx::Handle object, std::u16string_view key);
std::u16string TextMember(PvJsonEx::Handle object, std::u16string_view key);
int IntMember(PvJsonEx::Handle object, std::u16string_view key);
bool HasMember(PvJsonEx::Handle object, std::u16string_view key);

}  // namespace discovery
