#include "platform/os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/os/file_sharing.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"

namespace os {
namespace {

constexpr DWORD kGenericRead = 0x80000000u;
constexpr std::string_view kSiblingMark = ".tmp-";
constexpr DWORD kGenericWrite = 0x40000000u;

bool FailWithErrno(DWORD missing = ERROR_FILE_NOT_FOUND) {
  SetLastError(WinErrorFromErrno(errno, missing));
  return false;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool ReadWholeHostFile(const std::string& host_path, std::string& bytes) {
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FailWithErrno();
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      errno = err;
      return FailWithErrno();
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

bool ReadWholeFile(std::u16string_view windows_path, std::string& bytes) {
  auto host = HostPath(windows_path);
  if (!host) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  // As an open for reading that shares reading only: a writer holding the
  // file makes this fail with ERROR_SHARING_VIOLATION.
  auto claim = ShareClaim::Take(*host, kGenericRead, FILE_SHARE_READ);
  if (!claim) return false;
  return ReadWholeHostFile(*host, bytes);
}

namespace {

// `secret`: created 0600 and kept so; otherwise 0644 (less the umask), or the
// old file's permission bits where there is one.
bool WriteHostFileAtomicallyAs(const std::string& host_path, std::string_view bytes, bool secret) {
  static std::atomic<unsigned> counter{0};
  std::string temp = host_path + std::string(kSiblingMark) + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, secret ? 0600 : 0644);
  if (fd < 0) return FailWithErrno(ERROR_PATH_NOT_FOUND);
  struct stat st;
  if (!secret && ::stat(host_path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int err = errno;
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(temp.c_str(), host_path.c_str()) != 0) {
    if (ok) err = errno;
    ::unlink(temp.c_str());
    errno = err;
    return FailWithErrno(ERROR_PATH_NOT_FOUND);
  }
  // Make the rename itself durable.
  auto slash = host_path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : host_path.substr(0, slash == 0 ? 1 : slash);
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// The writer's process id of an atomic write's sibling name, else 0.
pid_t SiblingWriter(std::string_view name) {
  std::size_t mark = name.rfind(kSiblingMark);
  if (mark == std::string_view::npos || mark == 0) return 0;
  std::string_view rest = name.substr(mark + kSiblingMark.size());
  std::size_t dash = rest.find('-');
  auto all_digits = [](std::string_view text) {
    return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (dash == std::string_view::npos || !all_digits(rest.substr(0, dash)) || !all_digits(rest.substr(dash + 1)))
    return 0;
  long long pid = std::stoll(std::string(rest.substr(0, dash)));
  return pid > 0 && pid <= 0x3fffffff ? static_cast<pid_t>(pid) : 0;
}

bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

std::size_t RemoveStaleAtomicWriteSiblingsInHostFolder(const std::string& host_folder) {
  DIR* folder = ::opendir(host_folder.c_str());
  if (!folder) return 0;
  std::size_t removed = 0;
  while (dirent* entry = ::readdir(folder)) {
    pid_t writer = SiblingWriter(entry->d_name);
    if (writer == 0 || ProcessRuns(writer)) continue;
    std::string path = host_folder + "/" + entry->d_name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(folder);
  return removed;
}

std::size_t RemoveStaleAtomicWriteSiblings(std::u16string_view windows_folder) {
  auto host = HostPath(windows_folder);
  return host ? RemoveStaleAtomicWriteSiblingsInHostFolder(*host) : 0;
}

bool WriteHostFileAtomically(const std::string& host_path, std::string_view bytes) {
  return WriteHostFileAtomicallyAs(host_path, bytes, false);
}

bool WriteHostSecretFileAtomically(const std::string& host_path, std::string_view bytes) {
  return WriteHostFileAtomicallyAs(host_path, bytes, true);
}

bool WriteFileAtomically(std::u16string_view windows_path, std::string_view bytes) {
  auto host = HostPath(windows_path);
  if (!host) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  // As an open for writing that shares reading: a second writer, or a reader
  // that does not share writing, makes this fail with ERROR_SHARING_VIOLATION.
  auto claim = ShareClaim::Take(*host, kGenericWrite, FILE_SHARE_READ);
  if (!claim) return false;
  return WriteHostFileAtomically(*host, bytes);
}

bool CreateFolder(std::u16string_view windows_path) {
  auto host = HostPath(windows_path);
  if (!host) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (::mkdir(host->c_str(), 0755) == 0) return true;
  if (errno == EEXIST) {
    struct stat st;
    if (::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  }
  return FailWithErrno(ERROR_PATH_NOT_FOUND);
}

bool CreateHostFolderTree(const std::string& host_path) {
  if (host_path.empty()) return false;
  std::string current;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = host_path.find('/', pos + 1);
    current = host_path.substr(0, pos);
    if (current.empty()) continue;
    if (::mkdir(current.c_str(), 0755) != 0 && errno != EEXIST) return FailWithErrno(ERROR_PATH_NOT_FOUND);
  }
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  return true;
}

bool CreateFolderTree(std::u16string_view windows_path) {
  auto host = HostPath(windows_path);
  if (!host) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return CreateHostFolderTree(*host);
}

bool PathExists(std::u16string_view windows_path) {
  auto host = HostPath(windows_path);
  struct stat st;
  return host && ::stat(host->c_str(), &st) == 0;
}

bool IsFolder(std::u16string_view windows_path) {
  auto host = HostPath(windows_path);
  struct stat st;
  return host && ::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace os
