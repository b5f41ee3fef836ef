// Looking up one program in a scan result text.
#include <cstdint>

#include "cef/installed/install_ravuzuz.h"
#include "cef/installed/json_read.h"
#include "foundation/PvJsonEx.h"

bool FindFilePathInResult(const std::u16string& scan_result, int softid, std::u16string& path) {
  if (scan_result.empty()) return false;
  PvJsonEx::Document document;
  if (!document.Parse(scan_result)) return false;
  bool found = false;
  installed::ForEachElement(installed::MemberOf(document, u"softList"), [&](PvJsonEx::Value& entry) {
    if (found || static_cast<std::int32_t>(installed::IntegerOf(entry, u"softid")) != softid) return;
    path = installed::TextOf(entry, u"filePath");
    found = true;
  });
  return found;
}
