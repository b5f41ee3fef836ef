#include "platform/os/win_buffers.h"

#include <algorithm>

namespace os {

DWORD CopyOrNeededSize(std::u16string_view text, WCHAR* buffer, DWORD size) {
  if (!buffer || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

DWORD CopyTruncated(std::u16string_view text, WCHAR* buffer, DWORD size, bool* truncated) {
  if (truncated) *truncated = text.size() + 1 > size;
  if (!buffer || size == 0) return 0;
  std::size_t n = std::min<std::size_t>(text.size(), size - 1);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buffer);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

}  // namespace os
