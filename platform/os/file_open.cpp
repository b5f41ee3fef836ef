// CreateFileW: dispositions, access checks, sharing and the atomic
// replacement of CREATE_ALWAYS.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/os/layer_log.h"
#include "platform/os/devices.h"
#include "platform/os/file_errors.h"
#include "platform/os/file_object.h"
#include "platform/os/fileapi.h"
#include "platform/os/last_error.h"
#include "platform/os/named_pipe.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

namespace {

HANDLE Fail(DWORD error, std::u16string_view name, const char* why) {
  os::layer_log::Warn("CreateFileW {}: {} (error {})", os::Utf16ToUtf8(name), why, error);
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

std::string FolderOf(const std::string& host) {
  auto slash = host.find_last_of('/');
  return slash == 0 ? "/" : host.substr(0, slash);
}

// An unnamed file in the target's folder, or a named sibling where the file
// system has no unnamed files. Returns the fd; `temp_name` is set for a
// named one.
int OpenReplacement(const std::string& target, mode_t mode, std::string& temp_name) {
  int fd = ::open(FolderOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd >= 0) return fd;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
  static std::atomic<unsigned> counter{0};
  temp_name = target + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  return ::open(temp_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
}

}  // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, void* /*security*/, DWORD disposition,
                   DWORD flags, HANDLE /*template_file*/) {
  std::u16string_view path = name ? std::u16string_view(name) : std::u16string_view();
  if (os::IsPipePath(path)) return os::OpenPipeClient(path);
  if (os::IsDevicePath(path)) return os::OpenDevice(path, access);
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING)
    return Fail(ERROR_INVALID_PARAMETER, path, "unknown disposition");
  auto host = os::HostPath(path);
  if (!host) return Fail(ERROR_PATH_NOT_FOUND, path, "no such drive or path");

  bool can_read = access & (GENERIC_READ | GENERIC_ALL | 0x1u);
  bool can_write = access & (GENERIC_WRITE | GENERIC_ALL | 0x2u | 0x4u);
  struct stat st;
  bool exists = ::stat(host->c_str(), &st) == 0;
  if (exists && disposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS, path, "exists");
  if (!exists && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING))
    return Fail(os::MissingPathError(*host), path, "missing");
  if (disposition == TRUNCATE_EXISTING && !can_write)
    return Fail(ERROR_INVALID_PARAMETER, path, "truncation without write access");
  bool is_folder = exists && S_ISDIR(st.st_mode);
  if (is_folder && (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || can_write ||
                    disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING))
    return Fail(ERROR_ACCESS_DENIED, path, "a folder");
  bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  if (exists && !is_folder && (can_write || truncates) && !(st.st_mode & S_IWUSR))
    return Fail(ERROR_ACCESS_DENIED, path, "read-only");
  if (!exists && os::MissingPathError(*host) == ERROR_PATH_NOT_FOUND)
    return Fail(ERROR_PATH_NOT_FOUND, path, "folder missing");

  auto claim = os::ShareClaim::Take(*host, access, share);
  if (!claim) return Fail(ERROR_SHARING_VIOLATION, path, "in use");

  mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd = -1;
  std::string replace_target, temp_name;
  if (is_folder) {
    fd = ::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } else if (disposition == CREATE_ALWAYS && can_write) {
    fd = OpenReplacement(*host, mode, temp_name);
    if (fd >= 0) {
      replace_target = *host;
      if (exists) ::fchmod(fd, st.st_mode & 07777);
    }
  } else {
    int oflags = O_CLOEXEC | (can_write ? (can_read ? O_RDWR : O_WRONLY) : O_RDONLY);
    switch (disposition) {
      case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
      case CREATE_ALWAYS: oflags |= O_CREAT | O_TRUNC; break;
      case OPEN_ALWAYS: oflags |= O_CREAT; break;
      case TRUNCATE_EXISTING: oflags |= O_TRUNC; break;
      default: break;
    }
    fd = ::open(host->c_str(), oflags, mode);
  }
  if (fd < 0) return Fail(os::FileErrorFromErrno(errno, *host, ERROR_FILE_EXISTS), path, "open failed");

  HANDLE handle = os::NewHandle(std::make_shared<os::FileObject>(
      fd, can_read, can_write, std::move(claim), std::move(replace_target), std::move(temp_name)));
  bool reports_existing = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  SetLastError(exists && reports_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}
