#include "platform/os/crt_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/os/file_info.h"
#include "platform/os/find_state.h"
#include "platform/os/handles.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

namespace wincrt {
namespace {

std::u16string Wide(const char* ansi) { return os::AnsiToUtf16(ansi ? ansi : ""); }
std::u16string_view View(const WCHAR* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

std::optional<std::string> Host(std::u16string_view path) {
  auto host = os::HostPath(path);
  if (!host) errno = ENOENT;
  return host;
}

bool IsReadOnlyFile(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
}

FILE* Open(std::u16string_view path, std::string_view mode) {
  auto host = Host(path);
  if (!host) return nullptr;
  std::string host_mode;
  for (char c : mode) {
    if (c == 'r' || c == 'w' || c == 'a' || c == '+' || c == 'b' || c == 'x') host_mode += c;
  }
  bool writes = host_mode.find_first_of("wa+") != std::string::npos;
  if (writes && IsReadOnlyFile(*host)) {
    errno = EACCES;
    return nullptr;
  }
  host_mode += 'e';  // close on exec: children never inherit the program's files
  return ::fopen(host->c_str(), host_mode.c_str());
}

int Remove(std::u16string_view path) {
  auto host = Host(path);
  if (!host) return -1;
  struct stat st;
  if (::lstat(host->c_str(), &st) != 0) return -1;
  struct stat target;
  bool folder = S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && ::stat(host->c_str(), &target) == 0 &&
                                        S_ISDIR(target.st_mode));
  // A link's own attributes count, not its target's.
  bool read_only = S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
  if (folder || read_only) {
    errno = EACCES;
    return -1;
  }
  return ::unlink(host->c_str());
}

int RemoveFolder(std::u16string_view path) {
  auto host = Host(path);
  if (!host) return -1;
  struct stat st;
  if (::lstat(host->c_str(), &st) != 0) return -1;
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    if (::stat(host->c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
      errno = ENOTDIR;
      return -1;
    }
    return ::unlink(host->c_str());  // the link, never its target
  }
  return ::rmdir(host->c_str());
}

int Stat(std::u16string_view path, struct _stat* buffer) {
  auto host = Host(path);
  if (!host) return -1;
  struct stat st;
  if (::stat(host->c_str(), &st) != 0) return -1;
  if (buffer) {
    *buffer = {};
    buffer->st_dev = static_cast<std::uint32_t>(st.st_dev);
    buffer->st_ino = static_cast<std::uint16_t>(st.st_ino);
    buffer->st_mode = static_cast<std::uint16_t>((S_ISDIR(st.st_mode) ? _S_IFDIR : _S_IFREG) | _S_IREAD |
                                                 ((st.st_mode & S_IWUSR) ? _S_IWRITE : 0));
    buffer->st_nlink = static_cast<std::int16_t>(st.st_nlink);
    buffer->st_size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
    buffer->st_atim.tv_sec = st.st_atim.tv_sec;
    buffer->st_mtim.tv_sec = st.st_mtim.tv_sec;
    buffer->st_ctim.tv_sec = st.st_ctim.tv_sec;
  }
  return 0;
}

std::time_t UnixTime(const FILETIME& t) {
  unsigned long long ticks = (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return static_cast<std::time_t>(ticks / 10000000ULL) - 11644473600LL;
}

void Fill(const os::FolderEntry& entry, _finddata_t* data) {
  *data = {};
  data->attrib = entry.info.attributes & (_A_RDONLY | _A_HIDDEN | _A_SYSTEM | _A_SUBDIR | _A_ARCH |
                                          FILE_ATTRIBUTE_REPARSE_POINT);
  data->time_create = UnixTime(entry.info.creation);
  data->time_access = UnixTime(entry.info.last_access);
  data->time_write = UnixTime(entry.info.last_write);
  data->size = static_cast<std::uint32_t>(entry.info.size);
  std::string name = os::Utf16ToAnsi(entry.name);
  std::strncpy(data->name, name.c_str(), MAX_PATH - 1);
}

}  // namespace

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
  return Open(View(path), os::Utf16ToUtf8(View(mode)));
}
FILE* fopen(const char* ansi_path, const char* mode) { return Open(Wide(ansi_path), mode ? mode : ""); }
int _wremove(const WCHAR* path) { return Remove(View(path)); }
int remove(const char* ansi_path) { return Remove(Wide(ansi_path)); }
int _rmdir(const char* ansi_path) { return RemoveFolder(Wide(ansi_path)); }
int _wrmdir(const WCHAR* path) { return RemoveFolder(View(path)); }
int _stat(const char* ansi_path, struct _stat* buffer) { return Stat(Wide(ansi_path), buffer); }
int _wstat(const WCHAR* path, struct _stat* buffer) { return Stat(View(path), buffer); }

std::intptr_t _findfirst(const char* ansi_pattern, _finddata_t* data) {
  HANDLE find = os::StartFind(Wide(ansi_pattern));
  if (find == INVALID_HANDLE_VALUE) {
    errno = ENOENT;
    return -1;
  }
  if (data) Fill(*os::NextFound(find), data);
  return reinterpret_cast<std::intptr_t>(find);
}

int _findnext(std::intptr_t handle, _finddata_t* data) {
  const os::FolderEntry* entry = os::NextFound(reinterpret_cast<HANDLE>(handle));
  if (!entry) {
    errno = ENOENT;
    return -1;
  }
  if (data) Fill(*entry, data);
  return 0;
}

int _findclose(std::intptr_t handle) {
  if (!os::EndFind(reinterpret_cast<HANDLE>(handle))) {
    errno = EINVAL;
    return -1;
  }
  return 0;
}

namespace {
std::string StreamPath(std::u16string_view path) {
  auto host = os::HostPath(path);
  return host ? *host : std::string();  // an empty name fails to open, as wanted
}
}  // namespace

ifstream::ifstream(std::u16string_view path, std::ios::openmode mode)
    : std::ifstream(StreamPath(path), mode | std::ios::in) {}

ofstream::ofstream(std::u16string_view path, std::ios::openmode mode) {
  std::string host = StreamPath(path);
  if (!host.empty() && IsReadOnlyFile(host)) {
    setstate(std::ios::failbit);
    return;
  }
  open(host, mode | std::ios::out);
}

}  // namespace wincrt
