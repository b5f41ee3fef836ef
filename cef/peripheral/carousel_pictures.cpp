#include "cef/peripheral/carousel_pictures.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "cef/common/window_messages.h"
#include "foundation/curlWarper.h"
#include "foundation/detachedWorker.h"
#include "platform/log/log.h"
#include "platform/os/file_checks.h"
#include "platform/os/files.h"
#include "platform/os/shell_folders.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"

namespace {

// The cache file of a URL: the temporary folder, a hash of the URL, so that
// two pictures with the same last segment never share a file.
std::u16string CacheFileOf(const std::u16string& url) {
  char16_t temp[MAX_PATH + 1] = {};
  if (!GetTempPathW(MAX_PATH, temp)) return std::u16string();
  std::uint64_t hash = 1469598103934665603ull;
  for (char16_t c : url) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return std::u16string(temp) + os::Utf8ToUtf16(fmt::format("carousel_{:016x}.img", hash));
}

std::uint32_t BigEndian32(const std::string& b, size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint8_t(b[at + 3]);
}
int BigEndian16(const std::string& b, size_t at) { return (std::uint8_t(b[at]) << 8) | std::uint8_t(b[at + 1]); }
int LittleEndian16(const std::string& b, size_t at) { return std::uint8_t(b[at]) | (std::uint8_t(b[at + 1]) << 8); }

PictureSize SizeFromHeader(const std::string& b) {
  if (b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && b.compare(12, 4, "IHDR") == 0)
    return {static_cast<int>(BigEndian32(b, 16)), static_cast<int>(BigEndian32(b, 20))};
  if (b.size() >= 10 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0))
    return {LittleEndian16(b, 6), LittleEndian16(b, 8)};
  if (b.size() >= 4 && std::uint8_t(b[0]) == 0xFF && std::uint8_t(b[1]) == 0xD8) {
    size_t at = 2;
    while (at + 9 < b.size() && std::uint8_t(b[at]) == 0xFF) {
      int marker = std::uint8_t(b[at + 1]);
      int length = BigEndian16(b, at + 2);
      bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (frame) return {BigEndian16(b, at + 7), BigEndian16(b, at + 5)};
      at += 2 + static_cast<size_t>(length);
    }
  }
  return {};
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
  std::string bytes;
  if (!os::ReadWholeFile(path, bytes)) return {};
  return SizeFromHeader(bytes);
}
