#include "cef/discovery/soft_lookups.h"

#include "cef/installed/install_ravuzuz.h"
#include "foundation/path_utils.h"
#include "platform/log/log.h"
#include "platform/os/fileapi.h"
#include "platform/os/text.h"

namespace discovery {

namespace {

constexpr char16_t kDefaultSoftIcon[] = u"skin\\images\\default_soft_icon.png";

std::u16string IconCacheFile(int softid) {
  return GetExeDir() + u"softiconcache\\" + os::Utf8ToUtf16(std::to_string(softid)) + u".png";
}

}  // namespace

// Until the icon cache is linked in, icons answer what a fresh installation
// would: nothing cached, nothing downloaded.
std::u16string SoftIconPath(int softid) {
  std::u16string file = IconCacheFile(softid);
  return GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES ? file : std::u16string(kDefaultSoftIcon);
}

bool SoftIconFileExists(int softid) {
  return GetFileAttributesW(IconCacheFile(softid).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RequestSoftIcon(const std::u16string& url, int softid, int tag, HWND) {
  logkit::Trace("icon of {} (tag {}) not requested: {}", softid, tag, os::Utf16ToUtf8(url));
}

void RequestSecondLogo(const std::u16string& url, int softid) {
  logkit::Trace("second logo of {} not requested: {}", softid, os::Utf16ToUtf8(url));
}

bool InstalledMainFile(int softid, std::u16string& main_file) {
  return CInstallRavuZuz::GetInstance()->GetInstalledFilePath(softid, main_file);
}

}  // namespace discovery
