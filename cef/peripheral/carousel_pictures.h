// Where the carousel's pictures come from: the program's picture cache (the
// icon cache's pictures in the temporary folder), filled by its worker, which
// tells the asking window with UM_ICON_READY (tag 0).
#pragma once

#include <string>

#include "cef/peripheral/picture_fit.h"
#include "platform/os/win_types.h"

// The cached file of a picture URL when it is there and is a picture; empty
// otherwise.
std::u16string CachedPicturePath(const std::u16string& url);
// Queues the download of a picture; `window` (may be null) receives
// UM_ICON_READY with wParam 0 and lParam 0 once the file is stored.
void RequestPicture(const std::u16string& url, HWND window);
// The picture's size in pixels; 0 × 0 when the file cannot be read.
PictureSize PictureSizeOf(const std::u16string& path);
