// Calls on an open file handle: position, size, end of file, flushing.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/file_object.h"
#include "platform/os/fileapi.h"
#include "platform/os/last_error.h"

namespace {

std::shared_ptr<os::FileObject> FileOf(HANDLE handle) {
  auto file = os::ObjectAs<os::FileObject>(handle);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

bool Seek(HANDLE handle, LONGLONG distance, DWORD method, LONGLONG* position) {
  auto file = FileOf(handle);
  if (!file) return false;
  if (method > FILE_END) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  off_t current = ::lseek(file->fd(), 0, SEEK_CUR);
  off_t base = whence == SEEK_SET ? 0 : current;
  if (whence == SEEK_END) {
    struct stat st;
    if (::fstat(file->fd(), &st) != 0) {
      SetLastError(os::WinErrorFromErrno(errno));
      return false;
    }
    base = st.st_size;
  }
  if (base + distance < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return false;
  }
  off_t now = ::lseek(file->fd(), static_cast<off_t>(base + distance), SEEK_SET);
  if (now < 0) {
    SetLastError(os::WinErrorFromErrno(errno));
    return false;
  }
  *position = now;
  return true;
}

bool Size(HANDLE handle, LONGLONG* size) {
  auto file = FileOf(handle);
  if (!file) return false;
  struct stat st;
  if (::fstat(file->fd(), &st) != 0) {
    SetLastError(os::WinErrorFromErrno(errno));
    return false;
  }
  *size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
  return true;
}

}  // namespace

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method) {
  LONGLONG move = distance_high
                      ? static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*distance_high)) << 32) |
                                              static_cast<DWORD>(distance))
                      : distance;
  LONGLONG position = 0;
  if (!Seek(file, move, method, &position)) return INVALID_SET_FILE_POINTER;
  if (distance_high) *distance_high = static_cast<LONG>(position >> 32);
  SetLastError(ERROR_SUCCESS);  // INVALID_SET_FILE_POINTER may be a true low part
  return static_cast<DWORD>(position & 0xFFFFFFFF);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER new_position, DWORD method) {
  LONGLONG position = 0;
  if (!Seek(file, distance.QuadPart, method, &position)) return FALSE;
  if (new_position) new_position->QuadPart = position;
  return TRUE;
}

BOOL SetEndOfFile(HANDLE handle) {
  auto file = FileOf(handle);
  if (!file) return FALSE;
  off_t here = ::lseek(file->fd(), 0, SEEK_CUR);
  if (here < 0 || ::ftruncate(file->fd(), here) != 0) {
    SetLastError(errno == EBADF || errno == EINVAL ? ERROR_ACCESS_DENIED : os::WinErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD size_high) {
  LONGLONG size = 0;
  if (!Size(file, &size)) return INVALID_FILE_SIZE;
  if (size_high) *size_high = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFF);
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  LONGLONG value = 0;
  if (!size || !Size(file, &value)) return FALSE;
  size->QuadPart = value;
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
  auto file = FileOf(handle);
  if (!file) return FALSE;
  if (::fsync(file->fd()) != 0) {
    SetLastError(os::WinErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}
