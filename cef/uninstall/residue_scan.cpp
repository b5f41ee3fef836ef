#include "cef/uninstall/residue_scan.h"

#include <tinyxml2.h>

#include <set>

#include "cef/uninstall/protected_folders.h"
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

// Reads the library's wanted groups and its rules; false when it cannot be
// read or does not parse.
bool ReadLibrary(const std::u16string& library_path, std::vector<ResidueGroup>& groups, ResidueRuleMap& rules) {
  const std::u16string path = library_path.empty() ? ResidueLibraryPath() : library_path;
  PvDatLibContent content;
  if (!LoadDatLibFile(path, content)) return false;
  tinyxml2::XMLDocument document;
  if (document.Parse(content.Text(), content.payload_length) != tinyxml2::XML_SUCCESS) {
    logkit::Warn("residue library \"{}\": the rules do not parse ({})", os::Utf16ToUtf8(path), document.ErrorStr());
    return false;
  }
  ParseResidueGroups(document, groups, kWantedGroups);
  ParseResidueSofts(document, rules);
  return true;
}

}  // namespace

std::u16string ResidueLibraryPath() { return os::ProgramFolder() + u"data\\trashclean\\trashcfg.dat"; }

int AppendResidueRows(UninstallSoftList& list, const std::u16string& library_path) {
  std::vector<ResidueGroup> groups;
  ResidueRuleMap rules;
  if (!ReadLibrary(library_path, groups, rules)) return 0;
  const ProtectedFolders protected_folders = ProtectedFolders::OfThisMachine();
  int added = 0;
  std::set<int> done;
  for (const auto& group : groups) {
    for (const auto& soft : group.softs) {
      if (done.count(soft.id)) continue;
      auto rule = rules.find(soft.id);
      if (rule == rules.end() || Installed(rule->second)) continue;
      UninstallSoftRecord record;
      const std::uint64_t size =
          EvaluateResidueRules(rule->second.os_rules, record.leftovers, ThisWindowsName(), protected_folders, soft.id);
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

bool ResidueRuleFindsInstalled(int soft_id, const std::u16string& library_path) {
  std::vector<ResidueGroup> groups;
  ResidueRuleMap rules;
  if (!ReadLibrary(library_path, groups, rules)) return false;
  auto rule = rules.find(soft_id);
  return rule != rules.end() && Installed(rule->second);
}
