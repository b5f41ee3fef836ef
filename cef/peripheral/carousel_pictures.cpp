#include "cef/peripheral/carousel_pictures.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "cef/common/window_messages.h"
#include "cef/installed/install_ravuzuz.h"
#include "foundation/curlWarper.h"
#include "foundation/detachedWorker.h"
#include "platform/log/log.h"
#include "platform/os/file_checks.h"
#include "platform/os/files.h"
#include "platform/os/shell_folders.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"

namespace {

// The picture type of a URL: the ending of its last path segment (".png"),
// empty when it has none a picture file could have.
std::u16string PictureEnding(const std::u16string& url) {
  std::u16string path = url.substr(0, url.find_first_of(u"?#"));
  std::u16string segment = path.substr(path.find_last_of(u'/') + 1);
  size_t dot = segment.find_last_of(u'.');
  if (dot == std::u16string::npos || segment.size() - dot > 5) return std::u16string();
  std::u16string ending = os::Downcase(segment.substr(dot));
  for (char16_t c : ending.substr(1))
    if (!(c >= u'a' && c <= u'z') && !(c >= u'0' && c <= u'9')) return std::u16string();
  return ending;
}

// The cache file of a URL: the temporary folder, a hash of the URL (so that
// two pictures with the same last segment never share a file) and the
// picture's ending (the size reader goes by it).
std::u16string CacheFileOf(const std::u16string& url) {
  char16_t temp[MAX_PATH + 1] = {};
  if (!GetTempPathW(MAX_PATH, temp)) return std::u16string();
  std::uint64_t hash = 1469598103934665603ull;
  for (char16_t c : url) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return std::u16string(temp) + os::Utf8ToUtf16(fmt::format("carousel_{:016x}", hash)) + PictureEnding(url);
}

}  // namespace

std::u16string CachedPicturePath(const std::u16string& url) {
  std::u16string file = CacheFileOf(url);
  if (file.empty() || !os::IsRegularFileThroughLinks(file)) return std::u16string();
  PictureSize size = PictureSizeOf(file);
  return size.width > 0 && size.height > 0 ? file : std::u16string();
}

void RequestPicture(const std::u16string& url, HWND window) {
  if (url.empty()) return;
  std::u16string file = CacheFileOf(url);
  StartDetachedWorker([url, file, window] {
    CCurlWarper request;
    request.m_kind = kCurlGetToMemory;
    request.m_url = os::Utf16ToAnsi(url);
    if (int result = request.Perform(); result != 0) {
      logkit::Warn("carousel: picture {} not downloaded ({})", os::Utf16ToUtf8(url), result);
      return;
    }
    if (!os::WriteFileAtomically(file, request.m_response)) return;
    if (window) PostMessageW(window, UM_ICON_READY, 0, 0);
  });
}

PictureSize PictureSizeOf(const std::u16string& path) {
  ImageSize size = ReadImageSize(path);
  return {size.width, size.height};
}
