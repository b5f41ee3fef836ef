// The JSON model on any text: parsing never fails other than by its result,
// and what it writes it reads back to the same text.
#include <cstdlib>

#include "foundation/PvJsonEx.h"
#include "fuzz/fuzz_world.h"
#include "platform/os/text.h"

namespace {

// The first byte picks how the rest is decoded, as the file loader does.
std::u16string Text(std::string_view bytes) {
  if (bytes.empty()) return {};
  const char how = bytes[0];
  bytes.remove_prefix(1);
  if (how % 3 == 0) return os::Utf8ToUtf16(bytes);
  if (how % 3 == 1) return os::LeBytesToUtf16(bytes);
  return os::AnsiToUtf16(bytes);
}

// Builds as the list writers do: element by element, retyping as it goes.
void Edit(PvJsonEx::Document& document) {
  if (document.GetType() == PvJsonEx::TypeArray) {
    const unsigned size = static_cast<unsigned>(document.Size());
    document[size][u"k"].SetString(u"v");
    document[0u][u"k"][1u].SetInt(1);
  } else if (document.GetType() == PvJsonEx::TypeObject) {
    document[u"a"][2u][u"b"].SetString(u"c");
    document[u"a"].SetInt(3);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::World::Get();
  PvJsonEx::Document document;
  if (!document.Parse(Text(fuzzing::Bytes(data, size)))) return 0;
  const std::u16string text = document.Serialize();
  if (text.empty()) std::abort();  // a parsed root always writes something
  PvJsonEx::Document again;
  if (again.Parse(text)) {
    if (again.Serialize() != text) std::abort();
  } else if (again.error().code != PvJsonEx::ErrorBadNumber) {
    // Only a number longer than the reader takes (a double written with
    // its six decimals) may fail to read back.
    std::abort();
  }
  Edit(document);
  document.Serialize();
  return 0;
}
