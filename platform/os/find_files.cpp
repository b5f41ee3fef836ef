// FindFirstFileW / FindNextFileW / FindClose over a folder listing taken when
// the search starts.
#include <algorithm>
#include <vector>

#include "platform/os/fileapi.h"
#include "platform/os/find_state.h"
#include "platform/os/last_error.h"

namespace {

void Fill(const os::FolderEntry& entry, WIN32_FIND_DATAW* data) {
  *data = WIN32_FIND_DATAW{};
  data->dwFileAttributes = entry.info.attributes;
  data->ftCreationTime = entry.info.creation;
  data->ftLastAccessTime = entry.info.last_access;
  data->ftLastWriteTime = entry.info.last_write;
  data->nFileSizeHigh = static_cast<DWORD>(entry.info.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(entry.info.size & 0xFFFFFFFF);
  std::size_t n = std::min<std::size_t>(entry.name.size(), MAX_PATH - 1);
  std::copy(entry.name.begin(), entry.name.begin() + static_cast<std::ptrdiff_t>(n), data->cFileName);
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  HANDLE handle = os::StartFind(pattern ? pattern : u"");
  if (handle == INVALID_HANDLE_VALUE) return handle;
  if (data) Fill(*os::NextFound(handle), data);
  return handle;
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
  const os::FolderEntry* entry = os::NextFound(find);
  if (!entry) return FALSE;
  if (data) Fill(*entry, data);
  return TRUE;
}

BOOL FindClose(HANDLE find) { return os::EndFind(find) ? TRUE : FALSE; }
