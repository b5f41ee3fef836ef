// Registered window messages. Every process of the user's session must give
// a name the same id, and two names never the same one:
// - the first choice is MessageIdCandidate(name), a stable hash;
// - <runtime>/messages records every name given an id ("C0A1 <UTF-8 of the
//   upper-cased name as hex>" per line), under an exclusive flock while it is
//   read and extended. A name whose first choice another name holds takes the
//   next free id (wrapping within 0xC000..0xFFFF);
// - each process remembers its answers, so an id never changes in a run.
// Without a runtime folder the first choice is used as it is.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/os/layer_log.h"
#include "platform/os/last_error.h"
#include "platform/os/own_files.h"
#include "platform/os/runtime_dir.h"
#include "platform/os/text.h"
#include "platform/os/unix_socket.h"
#include "platform/os/window_calls.h"

namespace os {
namespace {

constexpr UINT kFirstId = 0xC000;
constexpr UINT kIdCount = 0x4000;

std::string HexOf(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
  return out;
}

// The ids the file gives, by name (hex), and the ids taken.
void ReadRegistry(int fd, std::map<std::string, UINT>& by_name, std::set<UINT>& taken) {
  std::string text;
  char chunk[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, got);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // a line cut by a crash is ignored
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    auto space = line.find(' ');
    UINT id = 0;
    if (space == std::string_view::npos) continue;
    auto [ptr, ec] = std::from_chars(line.data(), line.data() + space, id, 16);
    if (ec != std::errc() || ptr != line.data() + space || id < kFirstId || id > 0xFFFF) continue;
    by_name.emplace(std::string(line.substr(space + 1)), id);
    taken.insert(id);
  }
}

UINT RegisterInFile(const std::string& name_hex, UINT candidate) {
  auto folder = RuntimeDir();
  if (!folder) return candidate;
  std::string path = *folder + "/messages";
  UniqueFd fd(OpenOwnFile(path, O_RDWR | O_CREAT | O_APPEND));
  if (!fd) {
    os::layer_log::Error("registered messages: cannot open {} (error {})", path, GetLastError());
    return candidate;
  }
  if (!FlockWithin(fd.get(), LOCK_EX, LockWaitBoundMs(), path)) return candidate;
  std::map<std::string, UINT> by_name;
  std::set<UINT> taken;
  ReadRegistry(fd.get(), by_name, taken);
  if (auto it = by_name.find(name_hex); it != by_name.end()) return it->second;
  UINT id = candidate;
  for (UINT tries = 0; taken.count(id) && tries < kIdCount; ++tries)
    id = kFirstId + (id - kFirstId + 1) % kIdCount;
  if (taken.count(id)) {
    os::layer_log::Error("registered messages: every id is taken");
    return candidate;
  }
  std::string line = fmt::format("{:04X} {}\n", id, name_hex);
  if (::write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    os::layer_log::Error("registered messages: cannot record {}: {}", path, std::strerror(errno));
  return id;
}

}  // namespace

UINT MessageIdCandidate(std::u16string_view name) {
  std::uint32_t hash = 2166136261u;
  for (char16_t unit : Upcase(name)) {
    for (int byte = 0; byte < 2; ++byte) {
      hash ^= (unit >> (8 * byte)) & 0xFF;
      hash *= 16777619u;
    }
  }
  return kFirstId + hash % kIdCount;
}

}  // namespace os

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  static std::mutex* lock = new std::mutex;
  static auto* known = new std::map<std::u16string, UINT>;
  std::u16string key = os::Upcase(name);
  std::lock_guard<std::mutex> guard(*lock);
  if (auto it = known->find(key); it != known->end()) return it->second;
  UINT id = os::RegisterInFile(os::HexOf(os::Utf16ToUtf8(key)), os::MessageIdCandidate(key));
  known->emplace(key, id);
  return id;
}
