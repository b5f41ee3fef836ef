#include "platform/os/path_library.h"

#include <string>

#include "platform/os/files.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/os/win_buffers.h"

BOOL PathRemoveFileSpecW(LPWSTR path) {
  if (!path || !*path) return FALSE;
  std::u16string_view text(path);
  auto slash = text.rfind(u'\\');
  std::size_t keep;
  if (slash == std::u16string_view::npos) {
    keep = text.size() >= 2 && text[1] == u':' ? 2 : 0;  // "C:name" keeps its drive
  } else if (slash == 0 || (slash == 2 && text[1] == u':')) {
    keep = slash + 1;  // a root keeps its backslash
  } else {
    keep = slash;
  }
  if (keep >= text.size()) return FALSE;
  path[keep] = 0;
  return TRUE;
}

BOOL PathAppendW(LPWSTR path, LPCWSTR more) {
  if (!path || !more) return FALSE;
  std::u16string joined = *path ? os::JoinPath(path, more) : std::u16string(more);
  if (joined.size() + 1 > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  os::CopyTruncated(joined, path, MAX_PATH);
  return TRUE;
}

BOOL PathFileExistsW(LPCWSTR path) { return path && os::PathExists(path) ? TRUE : FALSE; }
