#include "platform/os/error_text.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "platform/os/last_error.h"
#include "platform/os/win_buffers.h"

namespace os {

std::u16string SystemErrorText(DWORD code) {
  const char16_t* text = nullptr;
  switch (code) {
    case 0: text = u"The operation completed successfully."; break;
    case 2: text = u"The system cannot find the file specified."; break;
    case 3: text = u"The system cannot find the path specified."; break;
    case 5: text = u"Access is denied."; break;
    case 6: text = u"The handle is invalid."; break;
    case 8: text = u"Not enough memory resources are available to process this command."; break;
    case 18: text = u"There are no more files."; break;
    case 32: text = u"The process cannot access the file because it is being used by another process."; break;
    case 80: text = u"The file exists."; break;
    case 87: text = u"The parameter is incorrect."; break;
    case 111: text = u"The file name is too long."; break;
    case 112: text = u"There is not enough space on the disk."; break;
    case 122: text = u"The data area passed to a system call is too small."; break;
    case 126: text = u"The specified module could not be found."; break;
    case 127: text = u"The specified procedure could not be found."; break;
    case 145: text = u"The directory is not empty."; break;
    case 161: text = u"The specified path is invalid."; break;
    case 183: text = u"Cannot create a file when that file already exists."; break;
    case 193: text = u"%1 is not a valid Win32 application."; break;
    case 203: text = u"The system could not find the environment option that was entered."; break;
    case 206: text = u"The filename or extension is too long."; break;
    case 234: text = u"More data is available."; break;
    case 259: text = u"No more data is available."; break;
    case 267: text = u"The directory name is invalid."; break;
    case 1223: text = u"The operation was canceled by the user."; break;
    case 1460: text = u"This operation returned because the timeout period expired."; break;
    default: return {};
  }
  return std::u16string(text) + u"\r\n";
}

}  // namespace os

DWORD FormatMessageW(DWORD flags, LPCVOID /*source*/, DWORD message_id, DWORD /*language_id*/,
                     LPWSTR buffer, DWORD size, va_list* /*arguments*/) {
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string text = os::SystemErrorText(message_id);
  if (text.empty()) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    std::size_t units = std::max<std::size_t>(text.size() + 1, size);
    auto* memory = static_cast<WCHAR*>(std::calloc(units, sizeof(WCHAR)));
    if (!memory) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(memory, text.data(), text.size() * sizeof(WCHAR));
    *reinterpret_cast<LPWSTR*>(buffer) = memory;
    return static_cast<DWORD>(text.size());
  }
  if (text.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return os::CopyOrNeededSize(text, buffer, size);
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}
