#include "cef/discovery/soft_lookups.h"

#include "cef/downloads/icon_cache.h"
#include "cef/installed/install_ravuzuz.h"
#include "platform/os/fileapi.h"

namespace discovery {

std::u16string SoftIconPath(int softid) { return ZuDownloadIconMgr::GetInstance().GetIconPath(softid); }

bool SoftIconFileExists(int softid) { return ZuDownloadIconMgr::GetInstance().HasIconFile(softid); }

void RequestSoftIcon(const std::u16string& url, int softid, int tag, HWND window) {
  ZuDownloadIconMgr::GetInstance().DownloadIcon(url, softid, tag, window);
}

// A picture of its own, named from its URL, so it never takes the place of a
// program's icon.
void RequestSecondLogo(const std::u16string& url, int) {
  ZuDownloadIconMgr& cache = ZuDownloadIconMgr::GetInstance();
  if (GetFileAttributesW(cache.ImageFilePath(url).c_str()) == INVALID_FILE_ATTRIBUTES) cache.DownloadImage(url, 0, nullptr);
}

bool InstalledMainFile(int softid, std::u16string& main_file) {
  return CInstallRavuZuz::GetInstance()->GetInstalledFilePath(softid, main_file);
}

}  // namespace discovery
