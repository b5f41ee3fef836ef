// The residue library file as the uninstall pane reads it: its header and
// mask, the XML inside, the groups and rules, and the variable expansion and
// wildcard match of every rule path. The first byte picks the input's form:
// a library file as it stands, or the XML to be packed with that byte as
// its mask (so the XML reader is reached by most inputs).
#include <tinyxml2.h>

#include "cef/uninstall/residue_library.h"
#include "cef/uninstall/residue_rules.h"
#include "fuzz/fuzz_world.h"
#include "platform/os/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::World& world = fuzzing::World::Get();
  std::string_view bytes = fuzzing::Bytes(data, size);
  const std::string file = world.program() + "/data/trashclean/trashcfg.dat";
  if (!bytes.empty() && (bytes[0] & 1)) {
    const auto mask = static_cast<unsigned char>(bytes[0]);
    bytes.remove_prefix(1);
    fuzzing::World::Write(file, PackDatLib(std::string(bytes), mask));
  } else {
    fuzzing::World::Write(file, bytes.empty() ? bytes : bytes.substr(1));
  }
  PvDatLibContent content;
  if (!LoadDatLibFile(os::WindowsPath(file), content)) return 0;
  tinyxml2::XMLDocument document;
  if (document.Parse(content.Text(), content.payload_length) != tinyxml2::XML_SUCCESS) return 0;
  std::vector<ResidueGroup> groups;
  ParseResidueGroups(document, groups, {1, 2, 3, 4, 5});
  ResidueRuleMap rules;
  ParseResidueSofts(document, rules);
  for (const auto& [soft, rule] : rules)
    for (const ResidueOsRule& os_rule : rule.os_rules)
      for (const ResidueExecuteRule& execute : os_rule.executes)
        for (const ResidueDirRule& dir : execute.dirs) {
          const std::u16string expanded = ExpandPercentVars(dir.path);
          MatchAnyWildcard(MatchText(expanded), MatchText(dir.wildcard));
        }
  return 0;
}
