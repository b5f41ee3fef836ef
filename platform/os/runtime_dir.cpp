#include "platform/os/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/layer_log.h"
#include "platform/os/last_error.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"

namespace os {
namespace {

constexpr long long kNoOverride = -1;
std::atomic<long long> g_expected_uid{kNoOverride};

std::string DefaultRuntimeDir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg == '/') return std::string(xdg) + "/orlenmark";
  return "/tmp/orlenmark-" + std::to_string(geteuid());
}

// Makes `path` (its parent must exist) as a private folder of this user, or
// checks that the one there is.
bool EnsurePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    int err = errno;
    SetLastError(WinErrorFromErrno(err, ERROR_PATH_NOT_FOUND));
    os::layer_log::Error("runtime folder {}: cannot create: {}", path, std::strerror(err));
    return false;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    SetLastError(ERROR_ACCESS_DENIED);
    os::layer_log::Error("runtime folder {}: not a folder of this user; refused", path);
    return false;
  }
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    os::layer_log::Error("runtime folder {}: open to other users and cannot be closed", path);
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> RuntimeDir() {
  std::string dir = Setting("runtime_dir", DefaultRuntimeDir());
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir.empty() || dir[0] != '/') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    os::layer_log::Error("runtime folder \"{}\" is not an absolute host path", dir);
    return std::nullopt;
  }
  if (!EnsurePrivateFolder(dir)) return std::nullopt;
  return dir;
}

std::optional<std::string> RuntimeSubdir(std::string_view name) {
  auto dir = RuntimeDir();
  if (!dir) return std::nullopt;
  std::string sub = *dir + "/" + std::string(name);
  if (!EnsurePrivateFolder(sub)) return std::nullopt;
  return sub;
}

uid_t ExpectedPeerUid() {
  long long forced = g_expected_uid.load();
  return forced == kNoOverride ? geteuid() : static_cast<uid_t>(forced);
}

void SetExpectedPeerUidForTesting(std::optional<uid_t> uid) {
  g_expected_uid = uid ? static_cast<long long>(*uid) : kNoOverride;
}

std::string EscapeNameForHost(std::u16string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : Utf16ToUtf8(name)) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '-' || (c == '.' && !out.empty());
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace os
