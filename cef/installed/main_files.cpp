// The main-file finder: the full path of each matched program's main file,
// from its registry texts first and its shell links next.
#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "cef/installed/folder_search.h"
#include "cef/installed/install_ravuzuz.h"
#include "cef/installed/json_read.h"
#include "foundation/PvJsonEx.h"
#include "foundation/catalogueUrl.h"
#include "foundation/softWebApi.h"
#include "platform/log/log.h"
#include "platform/os/debug_output.h"
#include "platform/os/file_checks.h"
#include "platform/os/shell_folders.h"
#include "platform/os/text.h"

namespace {

void EraseAll(std::u16string& text, std::u16string_view piece) {
  for (std::size_t at; (at = text.find(piece)) != std::u16string::npos;) text.erase(at, piece.size());
}

std::u16string SpecialFolder(int csidl) {
  char16_t buffer[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE)) return {};
  return buffer;
}

bool Exists(const std::u16string& path) {
  return !path.empty() && (os::IsFolderThroughLinks(path) || os::IsRegularFileThroughLinks(path));
}

// A main file name from the catalogue is a file name, never a path: one with
// a separator or ".." could point the search anywhere.
bool IsPlainFileName(const std::u16string& name) {
  return name.find_first_of(u"\\/") == std::u16string::npos && name.find(u"..") == std::u16string::npos;
}

void LogFound(const char* how, std::int32_t softid, const std::u16string& name, const std::u16string& path) {
  logkit::Info("{}{} 名称：{} path：{}", how, softid, os::Utf16ToUtf8(name), os::Utf16ToUtf8(path));
}

// The candidate from the registry texts (icon, install folder, icon folder).
std::u16string RegistryCandidate(std::int32_t softid, const std::u16string& name, const std::u16string& main_file,
                                 const std::u16string& install_location, const std::u16string& icon) {
  std::size_t at = icon.find(main_file);
  if (at != std::u16string::npos && at != 0) {
    std::u16string candidate = icon.substr(0, icon.find(u','));
    LogFound("通过Icon查找路径成功：softid:", softid, name, candidate);
    return candidate;
  }
  if (!install_location.empty()) {
    std::u16string candidate = install_location + u"\\" + main_file;
    if (!Exists(candidate)) {
      candidate.clear();
      if (IsSearchableFolder(install_location)) FindFileInFolder(install_location, main_file, candidate);
    }
    if (!candidate.empty()) LogFound("通过注册表查找路径成功：softid:", softid, name, candidate);
    return candidate;
  }
  std::size_t slash = icon.rfind(u'\\');
  if (slash != std::u16string::npos && slash != 0) return icon.substr(0, slash + 1) + main_file;
  return {};
}

struct LinkRoot {
  std::u16string folder;
  const char* how;
};

}  // namespace

void CInstallRavuZuz::FindMainFiles(std::u16string& reply) {
  if (reply.empty()) return;
  PvJsonEx::Document document;
  if (!document.Parse(reply)) return;
  std::u16string start_menu = SpecialFolder(CSIDL_COMMON_PROGRAMS);
  if (start_menu.empty()) return;
  EraseAll(start_menu, u"\\Programs");

  std::vector<LinkRoot> roots = {{start_menu, "通过程序文件查找路径成功：softid:"}};
  std::u16string user_start_menu = SpecialFolder(CSIDL_ALTSTARTUP);
  if (!user_start_menu.empty()) {
    EraseAll(user_start_menu, u"\\Programs\\Startup");
    roots.push_back({user_start_menu, "通过开始菜单查找路径成功：softid:"});
  }
  std::u16string desktop = SpecialFolder(CSIDL_DESKTOP);
  if (!desktop.empty()) roots.push_back({desktop, "通过桌面查找路径成功：softid:"});

  PvJsonEx::Document report;
  unsigned missing = 0;
  installed::ForEachElement(installed::MemberOf(document, u"softList"), [&](PvJsonEx::Value& entry) {
    auto softid = static_cast<std::int32_t>(installed::IntegerOf(entry, u"softid"));
    std::u16string name = installed::TextOf(entry, u"name");
    std::u16string display_name = installed::TextOf(entry, u"displayName");
    std::u16string main_file = installed::TextOf(entry, u"mainFilename");
    std::u16string install_location = installed::TextOf(entry, u"installLocation");
    std::u16string icon = installed::TextOf(entry, u"displayIcon");
    EraseAll(icon, u"\"");

    std::u16string candidate;
    if (!main_file.empty() && IsPlainFileName(main_file))
      candidate = RegistryCandidate(softid, name, main_file, install_location, icon);
    if (Exists(candidate)) {
      entry[u"filePath"].SetString(candidate);
      return;
    }

    std::u16string target, link_name;
    bool found = false;
    for (const LinkRoot& root : roots) {
      for (const std::u16string& base : {name, display_name}) {
        link_name = base + u".lnk";
        FindShortcutTarget(root.folder, link_name, target);
        if (!target.empty()) break;
      }
      if (!target.empty()) {
        LogFound(root.how, softid, link_name, target);
        found = true;
        break;
      }
    }
    entry[u"filePath"].SetString(Exists(target) ? target : std::u16string());
    OutputDebugStringA(fmt::format("debug_menu_path {} = {} \n", os::Utf16ToAnsi(link_name), os::Utf16ToAnsi(target))
                           .c_str());
    if (!found) {
      logkit::Info("未找到路径：softid:{} 名称：{}", softid, os::Utf16ToUtf8(link_name));
      PvJsonEx::Handle line = report[u"report"][missing++];
      line[u"softId"].SetInt(softid);
      line[u"msg"].SetString(u"no main file");
    }
  });

  // The catalogue learns which programs it names a main file for that this
  // machine does not have; the answer does not matter.
  std::u16string answer;
  CSoftWebApi::Instance().PostJson(GetCatalogueBaseUrl() + u"/vantleDown/reportTarnSoftError.jhtml",
                                   missing > 0 ? report.Serialize() : std::u16string(), answer);
  reply = document.Serialize();
}
