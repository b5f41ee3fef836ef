#include "platform/os/contained_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/os/paths.h"
#include "platform/os/text.h"

namespace os {
namespace {

// An open folder descriptor, closed on scope exit.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool IsDotName(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

std::vector<std::u16string> Elements(std::u16string_view normalized) {
  std::vector<std::u16string> parts;
  std::u16string current;
  for (char16_t c : normalized.substr(3)) {
    if (c == u'\\') {
      parts.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

// The host spelling of `name` inside the open folder: the exact name when it
// exists, else the first entry equal to it ignoring case (Windows names).
std::optional<std::string> NameInFolder(int folder, const std::u16string& name) {
  std::string exact = Utf16ToUtf8(name);
  struct stat st;
  if (::fstatat(folder, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return exact;
  int copy = ::openat(folder, ".", kFolderFlags);
  if (copy < 0) return std::nullopt;
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    ::close(copy);
    return std::nullopt;
  }
  std::optional<std::string> found;
  while (dirent* entry = ::readdir(dir)) {
    if (IsDotName(entry->d_name)) continue;
    if (EqualsNoCase(Utf8ToUtf16(entry->d_name), name)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

enum class Step { kOpened, kMissing, kLink };

// Opens the drive root of a normalised path: C:\ is the prefix folder (the
// setting may name it through links), Z:\ the host's root.
Fd OpenDriveRoot(std::u16string_view normalized) {
  char16_t drive = normalized[0] >= u'a' ? static_cast<char16_t>(normalized[0] - 32) : normalized[0];
  std::optional<std::string> root;
  if (drive == u'C') root = HostPath(u"C:\\");
  if (drive == u'Z') root = std::string("/");
  if (!root) return Fd();
  return Fd(::open(root->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Opens `elements` one below the other from `start`, never following a link.
Step OpenDown(Fd& folder, const std::vector<std::u16string>& elements, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    auto name = NameInFolder(folder.get(), elements[i]);
    if (!name) return Step::kMissing;
    Fd next(::openat(folder.get(), name->c_str(), kFolderFlags));
    if (!next.ok()) return errno == ENOENT ? Step::kMissing : Step::kLink;
    folder = std::move(next);
  }
  return Step::kOpened;
}

bool Writable(const struct stat& st) { return (st.st_mode & S_IWUSR) != 0; }

// Empties an open folder: files and links removed (a read-only file stays),
// sub-folders emptied and removed. True when everything went.
bool EmptyFolder(int folder) {
  int copy = ::openat(folder, ".", kFolderFlags);
  if (copy < 0) return false;
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    ::close(copy);
    return false;
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir))
    if (!IsDotName(entry->d_name)) names.push_back(entry->d_name);
  ::closedir(dir);
  bool all = true;
  for (const auto& name : names) {
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      Fd sub(::openat(folder, name.c_str(), kFolderFlags));
      if (!sub.ok() || !EmptyFolder(sub.get()) || ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) all = false;
    } else if (S_ISLNK(st.st_mode) || Writable(st)) {
      if (::unlinkat(folder, name.c_str(), 0) != 0) all = false;
    } else {
      all = false;  // read-only: Windows refuses to delete it
    }
  }
  return all;
}

}  // namespace

std::u16string NormalizeAbsolutePath(std::u16string_view windows_path) {
  if (!IsAbsoluteWindowsPath(windows_path)) return {};
  std::u16string root(windows_path.substr(0, 2));
  root += u'\\';
  std::vector<std::u16string> kept;
  std::u16string current;
  auto take = [&]() -> bool {
    if (current == u"..") {
      if (kept.empty()) return false;
      kept.pop_back();
    } else if (!current.empty() && current != u".") {
      kept.push_back(current);
    }
    current.clear();
    return true;
  };
  for (char16_t c : windows_path.substr(3)) {
    if (IsPathSeparator(c)) {
      if (!take()) return {};
    } else {
      current += c;
    }
  }
  if (!take()) return {};
  std::u16string out = root;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) out += u'\\';
    out += kept[i];
  }
  return out;
}

bool PathInsideFolder(std::u16string_view folder, std::u16string_view path) {
  std::u16string f = NormalizeAbsolutePath(folder);
  std::u16string p = NormalizeAbsolutePath(path);
  if (f.empty() || p.empty()) return false;
  if (EqualsNoCase(f, p)) return true;
  if (f.back() != u'\\') f += u'\\';
  return p.size() > f.size() && EqualsNoCase(std::u16string_view(p).substr(0, f.size()), f);
}

bool IsFolderWithoutLinks(std::u16string_view windows_path) {
  std::u16string normalized = NormalizeAbsolutePath(windows_path);
  if (normalized.empty()) return false;
  Fd folder = OpenDriveRoot(normalized);
  if (!folder.ok()) return false;
  auto elements = Elements(normalized);
  return OpenDown(folder, elements, elements.size()) == Step::kOpened;
}

std::vector<FileIdentity> IdentityChain(std::u16string_view windows_path) {
  std::vector<FileIdentity> chain;
  // ".." is taken back as Windows does, even after a name that does not exist.
  const std::u16string normalized = NormalizeAbsolutePath(windows_path);
  std::optional<std::string> host = HostPath(normalized.empty() ? windows_path : std::u16string_view(normalized));
  if (!host) return chain;
  char* resolved = ::realpath(host->c_str(), nullptr);
  if (!resolved) return chain;
  std::string path = resolved;
  std::free(resolved);
  for (;;) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    chain.push_back({static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)});
    if (path == "/") break;
    const std::size_t cut = path.find_last_of('/');
    path = cut == 0 ? std::string("/") : path.substr(0, cut);
  }
  return chain;
}

ContainedDeleteResult DeleteInsideFolder(std::u16string_view folder, std::u16string_view path) {
  std::u16string normalized = NormalizeAbsolutePath(path);
  if (normalized.empty() || !PathInsideFolder(folder, normalized)) return ContainedDeleteResult::kRefused;
  auto elements = Elements(normalized);
  if (elements.empty()) return ContainedDeleteResult::kRefused;  // a drive root
  Fd parent = OpenDriveRoot(normalized);
  if (!parent.ok()) return ContainedDeleteResult::kFailed;
  switch (OpenDown(parent, elements, elements.size() - 1)) {
    case Step::kMissing:
      return ContainedDeleteResult::kMissing;
    case Step::kLink:
      return ContainedDeleteResult::kRefused;
    case Step::kOpened:
      break;
  }
  auto name = NameInFolder(parent.get(), elements.back());
  if (!name) return ContainedDeleteResult::kMissing;
  struct stat st;
  if (::fstatat(parent.get(), name->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return ContainedDeleteResult::kMissing;
  if (S_ISREG(st.st_mode)) {
    // Removing a name needs only its folder's rights. The file is not made
    // writable first: its mode belongs to every hard link of it.
    return ::unlinkat(parent.get(), name->c_str(), 0) == 0 ? ContainedDeleteResult::kDeleted
                                                            : ContainedDeleteResult::kFailed;
  }
  if (S_ISDIR(st.st_mode)) {
    Fd target(::openat(parent.get(), name->c_str(), kFolderFlags));
    if (!target.ok()) return errno == ENOENT ? ContainedDeleteResult::kMissing : ContainedDeleteResult::kRefused;
    bool emptied = EmptyFolder(target.get());
    if (::unlinkat(parent.get(), name->c_str(), AT_REMOVEDIR) == 0) return ContainedDeleteResult::kDeleted;
    return emptied ? ContainedDeleteResult::kFailed : ContainedDeleteResult::kPartial;
  }
  return ContainedDeleteResult::kRefused;  // a link, a device, a socket
}

}  // namespace os
