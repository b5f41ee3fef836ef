/*
 * Reads and writes a masked XML container and turns its XML into rule structures. Loading checks
 * the header against the real file size before it copies anything, so a refused file leaves the
 * caller's content as it was; packing builds the same layout. The parsers do not take the payload
 * itself but a tinyxml2 document made from it. They read through two attribute helpers and child
 * lookups that accept null, so a missing element or attribute gives an empty list, 0 or empty text
 * instead of an error.
 */
#include "cef/uninstall/residue_library.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>

#include "foundation/string_utils.h"
#include "platform/log/log.h"
#include "platform/os/files.h"
#include "platform/os/text.h"

namespace {

constexpr char kMagic[4] = {'H', 'L', 'V', 'P'};
// Byte positions of the header's fields. The last one, 48, lies within the 80 header bytes, so the
// single size test in LoadDatLibFile covers all these reads.
constexpr std::size_t kFileSizeAt = 24;
constexpr std::size_t kOffsetAt = 36;
constexpr std::size_t kLengthAt = 40;
constexpr std::size_t kVersionAt = 44;
constexpr std::size_t kMaskAt = 48;
constexpr std::uint32_t kVersion = 1;

// Built byte by byte, the value depends on neither the host's byte order nor alignment: 50 00 00
// 00 (hex) gives 80. The casts come before the shifts so that a top byte of 0x80 or more is not
// shifted into the sign of an int.
std::uint32_t ReadLe32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The string must already reach to at + 3, as nothing is appended. 300 is stored as 2C 01 00 00
// (hex).
void WriteLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Hands null on, so lookups can be chained without a test at each level.
const tinyxml2::XMLElement* Child(const tinyxml2::XMLElement* element, const char* name) {
  return element ? element->FirstChildElement(name) : nullptr;
}

template <typename Visit>
void EachChild(const tinyxml2::XMLElement* element, const char* name, Visit visit) {
  for (auto* child = Child(element, name); child; child = child->NextSiblingElement(name)) visit(child);
}

std::vector<std::u16string> SplitAttr(const tinyxml2::XMLElement* element, const char* name, char16_t delimiter) {
  std::vector<std::u16string> pieces;
  SplitTrimW(XmlAttrText(name, element), delimiter, pieces);
  return pieces;
}

// Missing numbers become 0, which the evaluation takes as: not recursive, no depth limit, and the
// folder itself is kept.
ResidueDirRule ReadDir(const tinyxml2::XMLElement* dir) {
  ResidueDirRule rule;
  rule.recursion = XmlAttrInt("recursion", dir);
  rule.depth = XmlAttrInt("depth", dir);
  rule.delFolder = XmlAttrInt("delFolder", dir);
  rule.wildcard = XmlAttrText("wildcard", dir);
  rule.path = XmlAttrText("path", dir);
  rule.checksoft = XmlAttrInt("checksoft", dir);
  return rule;
}

ResidueOsRule ReadOs(const tinyxml2::XMLElement* os) {
  ResidueOsRule rule;
  rule.os_names = SplitAttr(os, "name", u'|');
  EachChild(os, "execute", [&](const tinyxml2::XMLElement* execute) {
    ResidueExecuteRule entry;
    entry.level = XmlAttrInt("level", execute);
    entry.name = XmlAttrText("name", execute);
    entry.subid = XmlAttrInt("subid", execute);
    entry.categories = SplitAttr(execute, "category", u';');
    EachChild(execute, "dir", [&](const tinyxml2::XMLElement* dir) { entry.dirs.push_back(ReadDir(dir)); });
    rule.executes.push_back(std::move(entry));
  });
  return rule;
}

}  // namespace

bool LoadDatLibFile(const std::u16string& path, PvDatLibContent& content) {
  std::string bytes;
  if (!os::ReadWholeFile(path, bytes)) {
    logkit::Info("residue library \"{}\" cannot be read", os::Utf16ToUtf8(path));
    return false;
  }
  auto refuse = [&](const char* why) {
    logkit::Warn("residue library \"{}\" refused: {}", os::Utf16ToUtf8(path), why);
    return false;
  };
  if (bytes.size() < PvDatLibContent::kHeaderSize) return refuse("shorter than its header");
  const auto* header = reinterpret_cast<const unsigned char*>(bytes.data());
  if (std::memcmp(header, kMagic, sizeof(kMagic)) != 0) return refuse("no library mark");
  const std::uint64_t file_size = bytes.size();
  if (ReadLe32(header + kFileSizeAt) != file_size) return refuse("recorded size differs");
  const std::uint64_t offset = ReadLe32(header + kOffsetAt);
  const std::uint64_t length = ReadLe32(header + kLengthAt);
  // The offset is tested first so that the subtraction cannot wrap. In a file of 100 bytes with
  // offset 80, a length of 20 passes and 21 is refused.
  if (offset > file_size || length > file_size - offset) return refuse("payload outside the file");
  if (ReadLe32(header + kVersionAt) != kVersion) return refuse("another format version");
  const unsigned char mask = header[kMaskAt];
  // All tests have passed; only from here on is the caller's content overwritten.
  std::memcpy(content.header, header, PvDatLibContent::kHeaderSize);
  content.payload.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                         bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
  // XOR with the same byte undoes the packing: with mask 0x5A, '<' (0x3C) is stored as 0x66 and
  // comes back as 0x3C.
  for (char& byte : content.payload) byte = static_cast<char>(static_cast<unsigned char>(byte) ^ mask);
  // Added after the unmasking so that it stays a real zero and Text() ends there; payload_length
  // does not count it.
  content.payload.push_back(0);
  content.payload_length = static_cast<std::size_t>(length);
  return true;
}

// Header bytes not written here stay zero. For 20 bytes of XML the recorded size is 100, the
// offset 80 and the length 20. These fields have 32 bits, so header and XML together must stay
// below 4 GiB.
std::string PackDatLib(const std::string& xml, unsigned char mask) {
  std::string bytes(PvDatLibContent::kHeaderSize, '\0');
  std::memcpy(bytes.data(), kMagic, sizeof(kMagic));
  WriteLe32(bytes, kFileSizeAt, static_cast<std::uint32_t>(PvDatLibContent::kHeaderSize + xml.size()));
  WriteLe32(bytes, kOffsetAt, static_cast<std::uint32_t>(PvDatLibContent::kHeaderSize));
  WriteLe32(bytes, kLengthAt, static_cast<std::uint32_t>(xml.size()));
  WriteLe32(bytes, kVersionAt, kVersion);
  bytes[kMaskAt] = static_cast<char>(mask);
  for (char c : xml) bytes += static_cast<char>(static_cast<unsigned char>(c) ^ mask);
  return bytes;
}

int XmlAttrInt(const char* name, const tinyxml2::XMLElement* element) {
  const char* text = element ? element->Attribute(name) : nullptr;
  if (!text) return 0;
  // Leading blanks, a sign and decimal digits, as the runtime's atoi reads them.
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Holding the value here keeps a long run of digits from overflowing. The cap is one above the
    // largest int so that the smallest is still reached: "99999999999" gives 2147483647 and
    // "-2147483648" gives itself.
    if (value > 2147483648LL) value = 2147483648LL;
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, -2147483647LL - 1, 2147483647LL));
}

std::u16string XmlAttrText(const char* name, const tinyxml2::XMLElement* element) {
  const char* text = element ? element->Attribute(name) : nullptr;
  return text ? os::Utf8ToUtf16(text) : std::u16string();
}

void ParseResidueGroups(const tinyxml2::XMLDocument& document, std::vector<ResidueGroup>& groups,
                        const std::vector<int>& wanted_gids) {
  const tinyxml2::XMLElement* groupdes = Child(document.FirstChildElement(), "groupdes");
  EachChild(groupdes, "item", [&](const tinyxml2::XMLElement* item) {
    ResidueGroup group;
    group.gid = XmlAttrInt("gid", item);
    // The binary search needs the ids in ascending order and can miss one otherwise. The return
    // skips this item only.
    if (!std::binary_search(wanted_gids.begin(), wanted_gids.end(), group.gid)) return;
    group.description = XmlAttrText("description", item);
    EachChild(Child(item, "softlist"), "soft", [&](const tinyxml2::XMLElement* soft) {
      group.softs.push_back({XmlAttrInt("id", soft), XmlAttrText("name", soft)});
    });
    groups.push_back(std::move(group));
  });
}

void ParseResidueSofts(const tinyxml2::XMLDocument& document, ResidueRuleMap& rules) {
  const tinyxml2::XMLElement* softs = Child(document.FirstChildElement(), "softs");
  EachChild(softs, "item", [&](const tinyxml2::XMLElement* item) {
    const tinyxml2::XMLElement* rule_element = Child(item, "uninstall_residual_rule");
    // An item without a rule adds nothing to the map, not even an empty entry.
    if (!rule_element) return;
    SoftResidueRule rule;
    rule.soft = XmlAttrInt("soft", item);
    rule.id = XmlAttrInt("id", item);
    rule.name = XmlAttrText("name", item);
    rule.defsel = XmlAttrInt("defsel", item);
    EachChild(rule_element, "process",
              [&](const tinyxml2::XMLElement* process) { rule.processes.push_back(XmlAttrText("name", process)); });
    EachChild(Child(rule_element, "install"), "reg", [&](const tinyxml2::XMLElement* reg) {
      rule.install_checks.push_back({XmlAttrText("keypath", reg), XmlAttrText("valname", reg)});
    });
    EachChild(rule_element, "os", [&](const tinyxml2::XMLElement* os) { rule.os_rules.push_back(ReadOs(os)); });
    // Items without a "soft" attribute share the key 0, so at most one of them is kept.
    rules.emplace(rule.soft, std::move(rule));  // an earlier rule of the same value stays
  });
}
