#include "cef/discovery/soft_json.h"

#include <cstdint>

namespace discovery {

namespace {

// Looks a member up without creating it (the handles' own lookup would).
PvJsonEx::Value* Find(const PvJsonEx::Handle& object, std::u16string_view key) {
  if (object.GetType() != PvJsonEx::TypeObject) return nullptr;
  return static_cast<PvJsonEx::ValueObject*>(object.value())->Find(key);
}

}  // namespace

PvJsonEx::Handle Root(const PvJsonEx::Document& document) {
  if (!document.root()) return PvJsonEx::InvalidHandle();
  return PvJsonEx::Handle(nullptr, document.root());
}

std::vector<PvJsonEx::Handle> Entries(PvJsonEx::Handle object, std::u16string_view key) {
  std::vector<PvJsonEx::Handle> entries;
  PvJsonEx::Value* member = Find(object, key);
  if (!member) return entries;
  if (member->type() == PvJsonEx::TypeArray) {
    auto* array = static_cast<PvJsonEx::ValueArray*>(member);
    for (std::size_t i = 0; i < array->size(); ++i) entries.emplace_back(member, array->at(i));
  } else if (member->type() == PvJsonEx::TypeObject) {
    for (const auto& [name, value] : static_cast<PvJsonEx::ValueObject*>(member)->members())
      entries.emplace_back(member, value.get());
  }
  return entries;
}

std::u16string TextMember(PvJsonEx::Handle object, std::u16string_view key) {
  PvJsonEx::Value* member = Find(object, key);
  if (!member || member->type() != PvJsonEx::TypeString) return {};
  return static_cast<PvJsonEx::ValueString*>(member)->text();
}

int IntMember(PvJsonEx::Handle object, std::u16string_view key) {
  PvJsonEx::Value* member = Find(object, key);
  if (!member) return 0;
  return static_cast<int>(static_cast<std::uint32_t>(PvJsonEx::Handle(object.value(), member).GetInt64()));
}

bool HasMember(PvJsonEx::Handle object, std::u16string_view key) { return Find(object, key) != nullptr; }

}  // namespace discovery
