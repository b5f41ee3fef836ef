// Reading JSON documents without changing them: the document model's member
// access creates what is missing, which a reader that writes the document
// back (or only looks) must not do.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/PvJsonEx.h"

namespace installed {

// The member `key` of an object value, else nullptr.
inline PvJsonEx::Value* MemberOf(const PvJsonEx::Handle& object, std::u16string_view key) {
  if (object.GetType() != PvJsonEx::TypeObject) return nullptr;
  return static_cast<PvJsonEx::ValueObject*>(object.value())->Find(key);
}

// A string member's text; empty when missing or not a string.
inline std::u16string TextOf(const PvJsonEx::Handle& object, std::u16string_view key) {
  PvJsonEx::Value* member = MemberOf(object, key);
  const char16_t* text = member ? member->GetString() : nullptr;
  return text ? text : u"";
}

// An integer member (32- or 64-bit); 0 for anything else.
inline std::int64_t IntegerOf(const PvJsonEx::Handle& object, std::u16string_view key) {
  PvJsonEx::Value* member = MemberOf(object, key);
  return member ? member->GetInt64() : 0;
}

// Calls `visit` for each element of an array, or each member of an object,
// in order; nothing for other kinds.
inline void ForEachElement(PvJsonEx::Value* container, const std::function<void(PvJsonEx::Value&)>& visit) {
  if (!container) return;
  if (container->GetType() == PvJsonEx::TypeArray) {
    auto* array = static_cast<PvJsonEx::ValueArray*>(container);
    for (std::size_t i = 0; i < array->size(); ++i) visit(*array->at(i));
  } else if (container->GetType() == PvJsonEx::TypeObject) {
    for (auto& [key, member] : static_cast<PvJsonEx::ValueObject*>(container)->members()) visit(*member);
  }
}

// The first element of an array (or member of an object), else nullptr.
inline PvJsonEx::Value* FirstElement(PvJsonEx::Value* container) {
  PvJsonEx::Value* first = nullptr;
  ForEachElement(container, [&](PvJsonEx::Value& element) {
    if (!first) first = &element;
  });
  return first;
}

}  // namespace installed
