#include "platform/os/user.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"

namespace os {
namespace {

std::string LookUpHostUserName() {
  if (passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  if (const char* user = std::getenv("USER"); user && *user) return user;
  return "user";
}

const std::string& HostUserName() {
  static const std::string* name = new std::string(LookUpHostUserName());
  return *name;
}

}  // namespace

std::u16string WindowsUserName() {
  std::u16string name = Utf8ToUtf16(Setting("user_name", HostUserName()));
  for (char16_t& c : name) {
    if (c < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) c = u'_';
  }
  while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
  return name.empty() ? u"user" : name;
}

std::vector<std::u16string> HostHomeFolders() {
  std::vector<std::string> homes;
  if (const char* home = std::getenv("HOME"); home && *home) homes.push_back(home);
  if (passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && *pw->pw_dir) homes.push_back(pw->pw_dir);
  std::vector<std::u16string> folders;
  for (const auto& home : homes) {
    std::u16string folder = WindowsPath(home);
    bool known = false;
    for (const auto& seen : folders) known = known || seen == folder;
    if (!known) folders.push_back(std::move(folder));
  }
  return folders;
}

std::u16string ComputerName() {
  char host[256] = {};
  if (::gethostname(host, sizeof(host) - 1) != 0 || !*host) return u"ORLENMARK-PC";
  std::string name(host);
  name = name.substr(0, name.find('.'));
  if (name.size() > 15) name.resize(15);
  return Upcase(Utf8ToUtf16(name));
}

}  // namespace os
