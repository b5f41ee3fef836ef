#include "tools/catalogue-server/program_settings.h"

#include "platform/log/log.h"
#include "platform/os/paths.h"
#include "platform/os/profile.h"
#include "platform/os/text.h"

namespace {

// The Base64 lines between the PEM armour, joined.
std::string PemBody(const std::string& pem) {
  std::string body;
  std::size_t start = 0;
  while (start < pem.size()) {
    std::size_t end = pem.find('\n', start);
    if (end == std::string::npos) end = pem.size();
    std::string line = pem.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("-----", 0) != 0) body += line;
    start = end + 1;
  }
  return body;
}

}  // namespace

bool WriteProgramSettings(const ServerContext& context, const std::string& base_url) {
  const std::string& ini = context.options.ini_file;
  if (ini.empty()) return true;
  std::u16string file = os::WindowsPath(ini);
  const std::pair<const char16_t*, std::u16string> values[] = {
      {u"api", os::Utf8ToUtf16(base_url)},
      {u"catalogue", os::Utf8ToUtf16(base_url)},
      {u"ca_file", os::WindowsPath(context.keys.ca_file)},
      {u"api_public_key", os::Utf8ToUtf16(PemBody(context.keys.api_public_pem))},
  };
  for (const auto& [key, value] : values) {
    if (!WritePrivateProfileStringW(u"services", key, value.c_str(), file.c_str())) {
      logkit::Error("catalogue-server: cannot write [services] to {}", ini);
      return false;
    }
  }
  return true;
}
