#include "platform/os/file_checks.h"

#include <sys/stat.h>

#include <optional>

#include "platform/os/paths.h"

namespace os {
namespace {

std::optional<struct stat> Follow(std::u16string_view windows_path) {
  auto host = HostPath(windows_path);
  struct stat st;
  if (!host || ::stat(host->c_str(), &st) != 0) return std::nullopt;
  return st;
}

}  // namespace

bool IsFolderThroughLinks(std::u16string_view windows_path) {
  auto st = Follow(windows_path);
  return st && S_ISDIR(st->st_mode);
}

bool IsRegularFileThroughLinks(std::u16string_view windows_path) {
  auto st = Follow(windows_path);
  return st && S_ISREG(st->st_mode);
}

ULONGLONG RegularFileSize(std::u16string_view windows_path) {
  auto st = Follow(windows_path);
  return st && S_ISREG(st->st_mode) ? static_cast<ULONGLONG>(st->st_size) : 0;
}

}  // namespace os
