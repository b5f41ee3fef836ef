/*
 * Builds a tree of elements from XML bytes with expat. The start and end handlers share a
 * ParseState whose stack mirrors the open tags, and ParseXml returns the finished top element. No
 * handler takes character data, so text between tags is dropped.
 */
#include "platform/ui/resource/xml_document.h"

#include <expat.h>

#include <vector>

#include "platform/log/log.h"

namespace ui {
namespace {

// The stack runs from the nameless holder root to the innermost open element.
struct ParseState {
  XmlElement root;
  std::vector<XmlElement*> stack;
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto* state = static_cast<ParseState*>(data);
  XmlElement* parent = state->stack.back();
  // Growing this vector may move earlier siblings, but those are closed and off the stack by now,
  // so no stacked pointer is left dangling.
  parent->children.emplace_back();
  XmlElement* element = &parent->children.back();
  element->name = U16(name);
  for (int i = 0; attrs[i]; i += 2) element->attributes.emplace_back(U16(attrs[i]), U16(attrs[i + 1]));
  state->stack.push_back(element);
}

void XMLCALL OnEnd(void* data, const XML_Char*) { static_cast<ParseState*>(data)->stack.pop_back(); }

}  // namespace

// The pointer refers into this element and lasts no longer than its attribute list stays
// unchanged.
const std::u16string* XmlElement::Attribute(std::u16string_view key) const {
  for (const auto& attribute : attributes)
    if (attribute.first == key) return &attribute.second;
  return nullptr;
}

std::shared_ptr<const XmlElement> ParseXml(std::string_view bytes, const std::string& what) {
  // A byte-order mark is allowed before the declaration.
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
    bytes.remove_prefix(3);
  ParseState state;
  state.stack.push_back(&state.root);
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
  if (!ok) {
    // The line and error code live in the parser, so they are logged before it is freed.
    logkit::Error("{}: XML error at line {}: {}", what, XML_GetCurrentLineNumber(parser),
                  XML_ErrorString(XML_GetErrorCode(parser)));
  }
  XML_ParserFree(parser);
  if (!ok || state.root.children.empty()) return nullptr;
  return std::make_shared<const XmlElement>(std::move(state.root.children.front()));
}

}  // namespace ui
