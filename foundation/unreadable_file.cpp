#include "foundation/unreadable_file.h"

#include <fmt/format.h>

#include "platform/log/log.h"
#include "platform/os/fileapi.h"
#include "platform/os/last_error.h"
#include "platform/os/system_info.h"
#include "platform/os/text.h"

namespace {

// Bounds the search for a free name; a folder holding this many set-aside
// copies of one file from the same second is not worth another try.
constexpr int kMaxNameTries = 100;

std::u16string UtcStamp() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  // No ':' (not allowed in Windows file names); sorts by time.
  return os::Utf8ToUtf16(fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", now.wYear, now.wMonth, now.wDay, now.wHour,
                                     now.wMinute, now.wSecond));
}

}  // namespace

std::u16string SetAsideUnreadableFile(std::u16string_view windows_path, std::string_view what, std::string_view why) {
  const std::u16string path(windows_path);
  const std::u16string base = path + u".unreadable-" + UtcStamp();
  for (int attempt = 1; attempt <= kMaxNameTries; ++attempt) {
    std::u16string target = attempt == 1 ? base : base + u"-" + os::Utf8ToUtf16(std::to_string(attempt));
    if (MoveFileExW(path.c_str(), target.c_str(), 0)) {
      logkit::Warn("{}: {} cannot be read ({}); moved aside as {}, going on with an empty list", what,
                   os::Utf16ToUtf8(path), why, os::Utf16ToUtf8(target));
      return target;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  logkit::Error("{}: {} cannot be read ({}) and cannot be moved aside (error {}); going on with an empty list", what,
                os::Utf16ToUtf8(path), why, GetLastError());
  return {};
}
