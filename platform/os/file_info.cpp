#include "platform/os/file_info.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/os/file_errors.h"
#include "platform/os/last_error.h"

namespace os {

FILETIME FileTimeFromUnix(long long seconds, long nanoseconds) {
  constexpr long long kEpochDifference = 11644473600LL;  // 1601-01-01 to 1970-01-01
  unsigned long long ticks =
      static_cast<unsigned long long>(seconds + kEpochDifference) * 10000000ULL +
      static_cast<unsigned long long>(nanoseconds / 100);
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

std::optional<FileInfo> HostFileInfo(const std::string& host_path) {
  struct stat link;
  if (::lstat(host_path.c_str(), &link) != 0) {
    SetLastError(FileErrorFromErrno(errno, host_path));
    return std::nullopt;
  }
  struct stat target = link;
  bool is_link = S_ISLNK(link.st_mode);
  bool resolved = !is_link || ::stat(host_path.c_str(), &target) == 0;
  FileInfo info;
  if (is_link) info.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  if (resolved && S_ISDIR(target.st_mode)) {
    info.attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else {
    info.attributes |= FILE_ATTRIBUTE_ARCHIVE;
    if (resolved && !(target.st_mode & S_IWUSR)) info.attributes |= FILE_ATTRIBUTE_READONLY;
    if (resolved) info.size = static_cast<ULONGLONG>(target.st_size);
  }
  info.creation = FileTimeFromUnix(target.st_ctim.tv_sec, target.st_ctim.tv_nsec);
  info.last_access = FileTimeFromUnix(target.st_atim.tv_sec, target.st_atim.tv_nsec);
  info.last_write = FileTimeFromUnix(target.st_mtim.tv_sec, target.st_mtim.tv_nsec);
  return info;
}

}  // namespace os
