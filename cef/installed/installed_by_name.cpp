// "Is this program installed?" for a page, by display name, on the
// uninstall keys as they are now.
#include "cef/installed/install_ravuzuz.h"
#include "cef/installed/json_read.h"
#include "foundation/PvJsonEx.h"

namespace {

bool StartsWith(const std::u16string& text, const std::u16string& start) {
  return text.compare(0, start.size(), start) == 0 && text.size() >= start.size();
}

}  // namespace

bool CInstallRavuZuz::CheckInstalledByName(std::u16string& json) {
  if (json.empty()) return false;
  PvJsonEx::Document document;
  if (!document.Parse(json)) return false;

  InstalledSoftRecordList programs;
  ReadUninstallKeys(programs);

  installed::ForEachElement(installed::MemberOf(document, u"newData"), [&](PvJsonEx::Value& item) {
    std::u16string name = installed::TextOf(item, u"name");
    // An empty name names nothing, so it is never installed.
    bool installed = false;
    if (!name.empty()) {
      for (const InstalledSoftRecord& program : programs) {
        if (StartsWith(name, program.display_name) || StartsWith(program.display_name, name)) {
          installed = true;
          break;
        }
      }
    }
    item[u"installed"].SetInt(installed ? 1 : 0);
  });
  json = document.Serialize();
  return true;
}
