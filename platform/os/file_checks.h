// The existence tests the program makes through the C++ file-system library,
// on Windows paths. Any error counts as false (or 0).
#pragma once

#include <string_view>

#include "platform/os/win_types.h"

namespace os {

// The path is a folder after following links (a link that loops is not).
bool IsFolderThroughLinks(std::u16string_view windows_path);
// The path is a regular file after following links.
bool IsRegularFileThroughLinks(std::u16string_view windows_path);
// A regular file's size; 0 when it is not one or cannot be read.
ULONGLONG RegularFileSize(std::u16string_view windows_path);

}  // namespace os
