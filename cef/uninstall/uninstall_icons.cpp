#include "cef/uninstall/uninstall_icons.h"

#include <string>

#include "cef/downloads/icon_cache.h"
#include "foundation/catalogueUrl.h"
#include "platform/os/module_file.h"
#include "platform/os/path_library.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"

namespace {

bool EndsWithNoCase(const std::u16string& text, std::u16string_view tail) {
  return text.size() >= tail.size() && os::EqualsNoCase(std::u16string_view(text).substr(text.size() - tail.size()), tail);
}

bool IsPicture(const std::u16string& path) {
  for (std::u16string_view ext : {u".png", u".svg", u".ico", u".jpg", u".gif", u".bmp"})
    if (EndsWithNoCase(path, ext)) return true;
  return false;
}

// Asks the program icon cache for a residue row's picture: the icon host (a
// setting, the catalogue's address by default) keeps them by soft id.
void RequestResidueIcon(int soft_id, const std::u16string& folder) {
  const std::string host = os::Setting("icon_host", os::Utf16ToUtf8(GetCatalogueBaseUrl()));
  if (host.empty()) return;  // no address to ask
  const std::u16string url =
      os::Utf8ToUtf16(host) + u"/quellora/softicon48/" + os::Utf8ToUtf16(std::to_string(soft_id)) + u".png";
  ZuDownloadIconMgr::GetInstance().DownloadIconToFolder(url, soft_id, folder);
}

}  // namespace

std::u16string IconPathFromDisplayIcon(const std::u16string& display_icon) {
  std::u16string text;
  for (char16_t c : display_icon)
    if (c != u'"') text += c;
  for (std::size_t at = text.find(u"\\\\"); at != std::u16string::npos; at = text.find(u"\\\\", at + 1))
    text.erase(at, 1);
  const std::size_t dot = text.rfind(u'.');
  text = dot == std::u16string::npos ? text.substr(0, 3) : text.substr(0, dot + 4);
  if (!PathFileExistsW(text.c_str())) return u"C:\\Windows\\SYSTEM32\\MsiExec.exe";
  return text;
}

std::u16string ProgramIconImage(const std::u16string& file, const std::u16string& fallback) {
  if (IsPicture(file) && PathFileExistsW(file.c_str())) return file;
  const std::size_t dot = file.rfind(u'.');
  const std::size_t slash = file.find_last_of(u"\\/");
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) {
    const std::u16string stem = file.substr(0, dot);
    for (std::u16string_view ext : {u".png", u".svg", u".ico"}) {
      std::u16string candidate = stem + std::u16string(ext);
      if (PathFileExistsW(candidate.c_str())) return candidate;
    }
  }
  return fallback;
}

std::u16string ResidueIconPath(int soft_id) {
  const std::u16string folder = os::ProgramFolder() + u"data\\softicon\\softicon48\\";
  const std::u16string path = folder + os::Utf8ToUtf16(std::to_string(soft_id)) + u".png";
  if (!PathFileExistsW(path.c_str())) RequestResidueIcon(soft_id, folder);
  return path;
}
