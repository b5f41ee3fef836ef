/*
 * Loads the demo's software list from its JSON file, and holds helpers that complete site
 * addresses and compare UTF-8 texts regardless of case.
 */
#include "tools/catalogue-server/demo_catalogue.h"

#include <httplib.h>

#include "foundation/jsoncppRead.h"
#include "platform/log/log.h"
#include "platform/os/files.h"
#include "platform/os/text.h"

Json::Value LoadDemoSoftwares(const std::string& demo_dir) {
  std::string path = demo_dir + "/catalogue/softwares.json";
  std::string text;
  Json::Value catalogue;
  // The order matters: the member is looked up only once the root is known to be an object.
  if (!os::ReadWholeHostFile(path, text) || !ReadJsoncpp(text, catalogue) || !catalogue.isObject() ||
      !catalogue["softwares"].isArray()) {
    logkit::Error("catalogue-server: no demo catalogue in {}", path);
    return Json::Value(Json::arrayValue);
  }
  return catalogue["softwares"];
}

std::string SiteAddress(const httplib::Request& request, const std::string& path) {
  if (path.empty() || path.front() != '/') return path;
  return "https://" + request.get_header_value("Host") + path;
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
  return os::EqualsNoCase(os::Utf8ToUtf16(a), os::Utf8ToUtf16(b));
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  return os::Upcase(os::Utf8ToUtf16(text)).find(os::Upcase(os::Utf8ToUtf16(part))) != std::u16string::npos;
}
