// The residue library "data\trashclean\trashcfg.dat": an 80-byte header and
// an XML payload masked with one byte, and the rules read from that XML: the
// program groups the uninstall pane checks and, per program, the registry
// values that show it is installed and the folders it leaves behind.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

// The loaded container.
class PvDatLibContent {
 public:
  static constexpr std::size_t kHeaderSize = 80;

  PvDatLibContent() = default;
  virtual ~PvDatLibContent() = default;
  PvDatLibContent(const PvDatLibContent&) = delete;
  PvDatLibContent& operator=(const PvDatLibContent&) = delete;

  unsigned char header[kHeaderSize] = {};
  // The unmasked payload followed by one zero byte.
  std::vector<char> payload;
  std::size_t payload_length = 0;

  const char* Text() const { return payload.empty() ? "" : payload.data(); }
};

// Loads and unmasks a library file (a Windows path). False for a missing,
// short or damaged file, a payload outside the file, or a version other than 1.
bool LoadDatLibFile(const std::u16string& path, PvDatLibContent& content);

// The bytes of a library file holding `xml` masked with `mask` (the format
// above, version 1): what the packing tool writes.
std::string PackDatLib(const std::string& xml, unsigned char mask);

struct ResidueGroupSoft {
  int id = 0;
  std::u16string name;
};

struct ResidueGroup {
  int gid = 0;
  std::u16string description;
  std::vector<ResidueGroupSoft> softs;
};

struct ResidueInstallCheck {
  std::u16string keypath;
  std::u16string valname;
};

struct ResidueDirRule {
  int recursion = 0;
  int depth = 0;
  int delFolder = 0;
  std::u16string wildcard;
  std::u16string path;
  int checksoft = 0;
};

struct ResidueExecuteRule {
  int level = 0;
  std::u16string name;
  int subid = 0;
  std::vector<std::u16string> categories;
  std::vector<ResidueDirRule> dirs;
};

struct ResidueOsRule {
  std::vector<std::u16string> os_names;
  std::vector<ResidueExecuteRule> executes;
};

struct SoftResidueRule {
  int soft = 0;
  int id = 0;
  std::u16string name;
  int defsel = 0;
  std::vector<std::u16string> processes;
  std::vector<ResidueInstallCheck> install_checks;
  std::vector<ResidueOsRule> os_rules;
};

// Program rules by their "soft" value, in ascending order.
using ResidueRuleMap = std::map<int, SoftResidueRule>;

// An integer attribute: its leading decimal digits, 0 when missing or no
// number (or without an element).
int XmlAttrInt(const char* name, const tinyxml2::XMLElement* element);
// A text attribute, decoded from UTF-8 to wide text without loss; empty when
// missing (or without an element).
std::u16string XmlAttrText(const char* name, const tinyxml2::XMLElement* element);

// Appends one group per "groupdes" item whose gid is in `wanted_gids`
// (ascending).
void ParseResidueGroups(const tinyxml2::XMLDocument& document, std::vector<ResidueGroup>& groups,
                        const std::vector<int>& wanted_gids);
// Adds one rule per "softs" item that has a rule; a "soft" value already in
// the map keeps its earlier rule.
void ParseResidueSofts(const tinyxml2::XMLDocument& document, ResidueRuleMap& rules);
