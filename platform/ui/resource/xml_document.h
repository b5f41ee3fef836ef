// A parsed XML file: elements with their attributes in document order.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/core/values.h"

namespace ui {

struct XmlElement {
  std::u16string name;
  AttributeList attributes;
  std::vector<XmlElement> children;

  const std::u16string* Attribute(std::u16string_view key) const;
};

// Null (and logged) when the text is not well-formed.
std::shared_ptr<const XmlElement> ParseXml(std::string_view bytes, const std::string& what);

}  // namespace ui
