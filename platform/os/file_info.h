// What Windows reports about a file: attributes, size and times, read from the
// host file. Read-only is a cleared owner-write bit on a file (folders are
// never read-only); a symbolic link is a reparse point, a folder link carries
// FILE_ATTRIBUTE_DIRECTORY as well.
#pragma once

#include <optional>
#include <string>

#include "platform/os/win_types.h"

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

namespace os {

struct FileInfo {
  DWORD attributes = 0;
  ULONGLONG size = 0;  // 0 for folders
  FILETIME creation{};
  FILETIME last_access{};
  FILETIME last_write{};
};

// Nothing when the path names nothing (the last error says why, 2 or 3).
std::optional<FileInfo> HostFileInfo(const std::string& host_path);

// Seconds and nanoseconds since 1970 as a FILETIME (100 ns since 1601, UTC).
FILETIME FileTimeFromUnix(long long seconds, long nanoseconds);

}  // namespace os
