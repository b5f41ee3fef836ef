#include "platform/os/folder_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "platform/os/paths.h"

namespace os {

struct HeldFileAccess {
  // Holds `fd` (an O_PATH descriptor of a regular file) in `held`.
  static void Hold(HeldFile& held, int fd, const struct stat& st) {
    held.Release();
    held.fd_ = fd;
    held.device_ = static_cast<std::uint64_t>(st.st_dev);
    held.inode_ = static_cast<std::uint64_t>(st.st_ino);
  }
  static bool Is(const HeldFile& held, const struct stat& st) {
    return held.fd_ >= 0 && held.device_ == static_cast<std::uint64_t>(st.st_dev) &&
           held.inode_ == static_cast<std::uint64_t>(st.st_ino);
  }
};

namespace {

// The host folder opened (following its own links) and the last element's
// host name in it.
struct FolderAndName {
  int folder = -1;
  std::string name;
  ~FolderAndName() {
    if (folder >= 0) ::close(folder);
  }
};

bool Open(std::u16string_view windows_path, FolderAndName& out) {
  std::optional<std::string> host = HostPath(windows_path);
  if (!host) {
    errno = ENOENT;
    return false;
  }
  std::size_t slash = host->find_last_of('/');
  if (slash == std::string::npos || slash + 1 == host->size()) {
    errno = EISDIR;
    return false;
  }
  out.name = host->substr(slash + 1);
  std::string folder = slash == 0 ? "/" : host->substr(0, slash);
  out.folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return out.folder >= 0;
}

bool IsPlainFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

// What a failed call means for the name.
FolderFileStatus StatusOfError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FolderFileStatus::kMissing;
    case ELOOP:   // the name is a symbolic link
    case EISDIR:  // a folder
    case ENXIO:   // a pipe nobody reads, a device without its driver
      return FolderFileStatus::kRefused;
    default:
      return FolderFileStatus::kFailed;
  }
}

// Empties the opened file `st` describes. Only a file with content is cut:
// ext4 takes any truncation to zero (an empty file's too) for a file being
// replaced and writes its whole new content out at its close, so the close
// of a fresh 500 MB download waited for the disk, and five at once for each
// other, for seconds.
bool EmptyFile(int fd, const struct stat& st) { return st.st_size == 0 || ::ftruncate(fd, 0) == 0; }

// Holds the file the name stands for now, when it is `expected` (the file
// just opened or looked at).
bool HoldName(const FolderAndName& at, const struct stat& expected, HeldFile* held) {
  if (!held) return true;
  int fd = ::openat(at.folder, at.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_dev != expected.st_dev || st.st_ino != expected.st_ino) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  HeldFileAccess::Hold(*held, fd, st);
  return true;
}

}  // namespace

HeldFile::~HeldFile() { Release(); }

HeldFile::HeldFile(HeldFile&& other) noexcept { *this = std::move(other); }

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

void HeldFile::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool HeldFile::IsAt(std::u16string_view windows_path) const {
  FolderAndName at;
  struct stat st;
  return held() && Open(windows_path, at) && ::fstatat(at.folder, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode) && HeldFileAccess::Is(*this, st);
}

bool HeldFile::RemoveAt(std::u16string_view windows_path) const {
  FolderAndName at;
  struct stat st;
  if (!held() || !Open(windows_path, at) || ::fstatat(at.folder, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode) || !HeldFileAccess::Is(*this, st))
    return false;
  return ::unlinkat(at.folder, at.name.c_str(), 0) == 0;
}

FolderFileStatus OpenFolderFileForWriting(std::u16string_view windows_path, FILE** file, HeldFile* held) {
  FolderAndName at;
  if (!Open(windows_path, at)) return StatusOfError(errno);
  // A look first, so that nothing but a plain file is ever opened (opening a
  // device or a pipe can have effects of its own); the opened file is then
  // checked again, as the name may have changed in between.
  struct stat st;
  if (::fstatat(at.folder, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !IsPlainFile(st))
    return FolderFileStatus::kRefused;
  int fd = ::openat(at.folder, at.name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                    0666);
  if (fd < 0) return StatusOfError(errno);
  FolderFileStatus status = FolderFileStatus::kOpened;
  if (::fstat(fd, &st) != 0) {
    status = FolderFileStatus::kFailed;
  } else if (!IsPlainFile(st)) {
    status = FolderFileStatus::kRefused;
  } else if (!(st.st_mode & S_IWUSR)) {
    // Windows opens no read-only file for writing, whoever asks.
    errno = EACCES;
    status = FolderFileStatus::kFailed;
  } else if (!HoldName(at, st, held)) {
    status = FolderFileStatus::kRefused;  // the name changed under us
  } else if (!EmptyFile(fd, st) || ::fcntl(fd, F_SETFL, 0) != 0) {
    status = FolderFileStatus::kFailed;
  }
  FILE* stream = status == FolderFileStatus::kOpened ? ::fdopen(fd, "wb") : nullptr;
  if (!stream) {
    int error = errno;
    ::close(fd);
    if (held) held->Release();
    errno = error;
    return status == FolderFileStatus::kOpened ? FolderFileStatus::kFailed : status;
  }
  *file = stream;
  return FolderFileStatus::kOpened;
}

FolderFileStatus InspectFolderFile(std::u16string_view windows_path, std::uint64_t* size, HeldFile* held) {
  FolderAndName at;
  if (!Open(windows_path, at)) return StatusOfError(errno);
  struct stat st;
  if (::fstatat(at.folder, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return StatusOfError(errno);
  if (!IsPlainFile(st)) return FolderFileStatus::kRefused;
  if (!HoldName(at, st, held)) return FolderFileStatus::kRefused;
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  return FolderFileStatus::kOpened;
}

}  // namespace os
