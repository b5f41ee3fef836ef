#include "platform/os/module_file.h"

#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "platform/os/win_buffers.h"

namespace os {

std::string ProgramHostDir() {
  std::string dir = Setting("program_dir", ExecutableHostDir());
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::u16string ProgramFolder() {
  std::u16string folder = WindowsPath(ProgramHostDir());
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';
  return folder;
}

std::u16string ProgramFilePath() { return ProgramFolder() + u"Orlenmark.exe"; }

}  // namespace os

DWORD GetModuleFileNameW(HMODULE /*module*/, LPWSTR buffer, DWORD size) {
  bool truncated = false;
  DWORD copied = os::CopyTruncated(os::ProgramFilePath(), buffer, size, &truncated);
  if (truncated) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  SetLastError(ERROR_SUCCESS);
  return copied;
}
