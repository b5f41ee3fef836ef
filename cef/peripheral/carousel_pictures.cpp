#include "cef/peripheral/carousel_pictures.h"

#include "cef/downloads/icon_cache.h"
#include "cef/installed/install_ravuzuz.h"

std::u16string CachedPicturePath(const std::u16string& url) {
  ZuDownloadIconMgr& cache = ZuDownloadIconMgr::GetInstance();
  std::u16string path = cache.GetImagePath(url);
  // The cache answers its default picture for one it does not hold.
  return path == cache.ImageFilePath(url) ? path : std::u16string();
}

void RequestPicture(const std::u16string& url, HWND window) {
  if (!url.empty()) ZuDownloadIconMgr::GetInstance().DownloadImage(url, 0, window);
}

PictureSize PictureSizeOf(const std::u16string& path) {
  ImageSize size = ReadImageSize(path);
  return {size.width, size.height};
}
