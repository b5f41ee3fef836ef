// An enumeration in progress, shared by FindFirstFileW and _findfirst: a
// kernel object holding the listing taken at the start.
#pragma once

#include <string_view>

#include "platform/os/folder_listing.h"
#include "platform/os/win_types.h"

namespace os {

// INVALID_HANDLE_VALUE with the last error when nothing matches.
HANDLE StartFind(std::u16string_view pattern);
// The next entry (the first after StartFind), or nothing with
// ERROR_NO_MORE_FILES. The entry stays valid until the next call on the handle.
const FolderEntry* NextFound(HANDLE find);
bool EndFind(HANDLE find);

}  // namespace os
