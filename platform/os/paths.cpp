#include "platform/os/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/os/prefix_layout.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"

namespace os {
namespace {

std::string TrimTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string CurrentHostDir() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof(buffer))) return buffer;
  return "/";
}

bool Exists(const std::string& host) {
  struct stat st;
  return lstat(host.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `name` ignoring case, if any.
std::optional<std::string> FindNoCase(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
  if (!dir) return std::nullopt;
  std::u16string wanted = Utf8ToUtf16(name);
  std::optional<std::string> found;
  while (dirent* entry = readdir(dir)) {
    std::string_view entry_name = entry->d_name;
    if (entry_name == "." || entry_name == "..") continue;
    if (EqualsNoCase(Utf8ToUtf16(entry_name), wanted)) {
      found = std::string(entry_name);
      break;
    }
  }
  closedir(dir);
  return found;
}

std::vector<std::u16string> SplitElements(std::u16string_view path) {
  std::vector<std::u16string> parts;
  std::u16string current;
  for (char16_t c : path) {
    if (IsPathSeparator(c)) {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

// Appends Windows path elements to a host base, resolving "." and ".." and
// matching existing names ignoring case.
std::string AppendElements(std::string base, const std::vector<std::u16string>& parts,
                           const std::string& floor) {
  bool matching = true;  // stop looking once an element does not exist
  for (const auto& part : parts) {
    if (part == u".") continue;
    if (part == u"..") {
      if (base.size() > floor.size()) {
        auto slash = base.find_last_of('/');
        base = slash == 0 ? std::string("/") : base.substr(0, slash);
        if (base.size() < floor.size()) base = floor;
      }
      continue;
    }
    std::string name = Utf16ToUtf8(part);
    std::string candidate = (base == "/" ? "" : base) + "/" + name;
    if (matching && !Exists(candidate)) {
      if (auto match = FindNoCase(base, name)) {
        candidate = (base == "/" ? "" : base) + "/" + *match;
      } else {
        matching = false;
      }
    }
    base = std::move(candidate);
  }
  return base;
}

}  // namespace

std::string PrefixDir() {
  std::string fallback;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
    fallback = std::string(data) + "/orlenmark/prefix";
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    fallback = std::string(home) + "/.local/share/orlenmark/prefix";
  } else {
    fallback = "/tmp/orlenmark-prefix";
  }
  return TrimTrailingSlashes(Setting("prefix", fallback));
}

bool IsPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

std::u16string NormalizeSeparators(std::u16string_view path) {
  std::u16string out;
  out.reserve(path.size());
  for (char16_t c : path) {
    if (IsPathSeparator(c)) {
      if (out.empty() || out.back() != u'\\') out += u'\\';
    } else {
      out += c;
    }
  }
  return out;
}

bool IsAbsoluteWindowsPath(std::u16string_view path) {
  return path.size() >= 3 && path[1] == u':' && IsPathSeparator(path[2]) &&
         ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
}

std::optional<std::string> HostPath(std::u16string_view path) {
  if (path.empty()) return std::nullopt;
  // Device paths (\\.\pipe\…) and UNC shares are not files.
  if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) return std::nullopt;
  if (path.find(u':') != std::u16string_view::npos) {
    if (!IsAbsoluteWindowsPath(path) && !(path.size() == 2 && path[1] == u':')) return std::nullopt;
    char16_t drive = UpcaseChar(path[0]);
    std::u16string_view rest = path.size() > 2 ? path.substr(3) : std::u16string_view();
    if (drive == u'C') {
      EnsurePrefixLayout();
      std::string prefix = PrefixDir();
      return AppendElements(prefix, SplitElements(rest), prefix);
    }
    if (drive == u'Z') return AppendElements("/", SplitElements(rest), "/");
    return std::nullopt;
  }
  if (IsPathSeparator(path[0])) {
    // Root of the current folder's drive.
    std::u16string current = WindowsPath(CurrentHostDir());
    return HostPath(current.substr(0, 3) + std::u16string(path.substr(1)));
  }
  std::u16string current = WindowsPath(CurrentHostDir());
  return HostPath(JoinPath(current, path));
}

std::u16string WindowsPath(std::string_view host_path) {
  std::string host(host_path);
  if (host.empty() || host[0] != '/') host = CurrentHostDir() + "/" + host;
  // Collapse repeated slashes.
  std::string clean;
  for (char c : host) {
    if (c == '/' && !clean.empty() && clean.back() == '/') continue;
    clean += c;
  }
  clean = TrimTrailingSlashes(clean);
  auto inside = [&clean](const std::string& folder) {
    return !folder.empty() && (clean == folder || clean.rfind(folder + "/", 0) == 0);
  };
  std::string prefix = PrefixDir();
  // The host reports real paths (getcwd, /proc/self/exe); a prefix named
  // through a symbolic link is still C:.
  if (!inside(prefix)) {
    char real[PATH_MAX];
    if (::realpath(prefix.c_str(), real) && inside(real)) prefix = real;
  }
  std::u16string out;
  if (inside(prefix)) {
    out = u"C:\\" + Utf8ToUtf16(clean.substr(prefix.size() + (clean.size() > prefix.size() ? 1 : 0)));
  } else {
    out = u"Z:\\" + Utf8ToUtf16(clean == "/" ? "" : clean.substr(1));
  }
  for (auto& c : out)
    if (c == u'/') c = u'\\';
  return out;
}

std::u16string FolderOfPath(std::u16string_view path) {
  auto pos = path.find_last_of(u"\\/");
  if (pos == std::u16string_view::npos) return {};
  return std::u16string(path.substr(0, pos + 1));
}

std::u16string FileNameOfPath(std::u16string_view path) {
  auto pos = path.find_last_of(u"\\/");
  return std::u16string(pos == std::u16string_view::npos ? path : path.substr(pos + 1));
}

std::u16string JoinPath(std::u16string_view head, std::u16string_view tail) {
  std::u16string out(head);
  while (!out.empty() && IsPathSeparator(out.back())) out.pop_back();
  std::size_t start = 0;
  while (start < tail.size() && IsPathSeparator(tail[start])) ++start;
  if (!out.empty()) out += u'\\';
  out += tail.substr(start);
  return out;
}

std::string ExecutableHostPath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::string ExecutableHostDir() {
  std::string exe = ExecutableHostPath();
  auto slash = exe.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : exe.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace os
