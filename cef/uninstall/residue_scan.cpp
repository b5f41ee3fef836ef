#include "cef/uninstall/residue_scan.h"

#include <tinyxml2.h>

#include <set>

#include "cef/uninstall/residue_library.h"
#include "cef/uninstall/residue_rules.h"
#include "cef/uninstall/uninstall_icons.h"
#include "platform/log/log.h"
#include "platform/os/module_file.h"
#include "platform/os/text.h"

namespace {

const std::vector<int> kWantedGroups = {12, 24};

bool Installed(const SoftResidueRule& rule) {
  for (const auto& check : rule.install_checks)
    if (RegValueExists(check.keypath, check.valname)) return true;
  return false;
}

}  // namespace

std::u16string ResidueLibraryPath() { return os::ProgramFolder() + u"data\\trashclean\\trashcfg.dat"; }

int AppendResidueRows(UninstallSoftList& list, const std::u16string& library_path) {
  const std::u16string path = library_path.empty() ? ResidueLibraryPath() : library_path;
  PvDatLibContent content;
  if (!LoadDatLibFile(path, content)) return 0;
  tinyxml2::XMLDocument document;
  if (document.Parse(content.Text(), content.payload_length) != tinyxml2::XML_SUCCESS) {
    logkit::Warn("residue library \"{}\": the rules do not parse ({})", os::Utf16ToUtf8(path), document.ErrorStr());
    return 0;
  }
  std::vector<ResidueGroup> groups;
  ParseResidueGroups(document, groups, kWantedGroups);
  ResidueRuleMap rules;
  ParseResidueSofts(document, rules);

  int added = 0;
  std::set<int> done;
  for (const auto& group : groups) {
    for (const auto& soft : group.softs) {
      if (done.count(soft.id)) continue;
      auto rule = rules.find(soft.id);
      if (rule == rules.end() || Installed(rule->second)) continue;
      UninstallSoftRecord record;
      const std::uint64_t size = EvaluateResidueRules(rule->second.os_rules, record.leftovers);
      if (record.leftovers.empty()) continue;
      record.display_name = soft.name;
      record.size = size;
      record.residue = true;
      record.residue_soft_id = soft.id;
      record.button_text = kResidueButtonText;
      record.icon = ResidueIconPath(soft.id);
      list.push_back(std::move(record));
      done.insert(soft.id);
      ++added;
    }
  }
  return added;
}
