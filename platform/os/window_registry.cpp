#include <dirent.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <charconv>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/os/layer_log.h"
#include "platform/os/runtime_dir.h"
#include "platform/os/unix_socket.h"
#include "platform/os/window_calls.h"
#include "platform/os/window_registry_internal.h"

namespace os {
namespace {

constexpr std::size_t kMaxTextUnits = 2048;
// A client that connected but sends nothing is dropped after this.
constexpr auto kRequestPatience = std::chrono::seconds(2);

struct LocalEntry {
  std::uint64_t serial = 0;
  std::shared_ptr<WindowHost> host;
  WindowInfo info;
  std::string socket_path;
};

struct Registry {
  std::mutex lock;
  std::uintptr_t next_handle = 0x20000;
  std::uint64_t next_serial = 1;
  std::map<std::uintptr_t, LocalEntry> local;
  std::map<std::uint64_t, std::uintptr_t> local_by_serial;
  std::map<std::uintptr_t, RemoteWindow> remote;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uintptr_t> remote_by_id;
};

Registry& Windows() {
  static auto* registry = new Registry;
  return *registry;
}

std::uintptr_t Key(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }
HWND Handle(std::uintptr_t key) { return reinterpret_cast<HWND>(key); }

std::uint64_t ProcessNonce() {
  static const std::uint64_t nonce = [] {
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, 0) != sizeof value)
      value = static_cast<std::uint64_t>(
                  std::chrono::steady_clock::now().time_since_epoch().count()) ^
              static_cast<std::uint64_t>(::getpid());
    return value | 1;  // never 0, which names no process
  }();
  return nonce;
}

std::string SocketName(std::uint32_t pid, std::uint64_t nonce, std::uint64_t serial) {
  return fmt::format("{}-{:016x}-{}", pid, nonce, serial);
}

std::optional<RemoteWindow> ParseSocketName(const std::string& folder, std::string_view name) {
  RemoteWindow window;
  auto first = name.find('-');
  auto second = name.find('-', first == std::string_view::npos ? first : first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos ||
      second - first - 1 != 16)
    return std::nullopt;
  auto parse = [](std::string_view text, auto& value, int base) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
  };
  if (!parse(name.substr(0, first), window.pid, 10) ||
      !parse(name.substr(first + 1, 16), window.nonce, 16) ||
      !parse(name.substr(second + 1), window.serial, 10))
    return std::nullopt;
  window.socket_path = folder + "/" + std::string(name);
  return window;
}

void Reply(int fd, const wire::Reply& reply, std::u16string_view class_name = {},
           std::u16string_view caption = {}) {
  std::string bytes(reinterpret_cast<const char*>(&reply), sizeof reply);
  bytes.append(reinterpret_cast<const char*>(class_name.data()), class_name.size() * 2);
  bytes.append(reinterpret_cast<const char*>(caption.data()), caption.size() * 2);
  DWORD error = 0;
  SendWholeMessage(fd, bytes.data(), bytes.size(), error);  // a sender that left gets nothing
}

// Serves the sockets of this process's top-level windows.
class WindowService {
 public:
  static WindowService& Get() {
    static auto* service = new WindowService;  // its thread runs to the process's end
    return *service;
  }

  void AddListener(std::uint64_t serial, UniqueFd listener) {
    // Accepted until none is waiting, so the service never blocks in accept.
    ::fcntl(listener.get(), F_SETFL, ::fcntl(listener.get(), F_GETFL) | O_NONBLOCK);
    std::lock_guard<std::mutex> guard(lock_);
    listeners_[serial] = std::move(listener);
    if (!started_) {
      started_ = true;
      std::thread([this] { Loop(); }).detach();
    }
    Wake();
  }

  void RemoveListener(std::uint64_t serial) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = listeners_.find(serial);
    if (it == listeners_.end()) return;
    // Closed by the service thread, which may be polling it right now.
    retired_.push_back(std::move(it->second));
    listeners_.erase(it);
    Wake();
  }

 private:
  struct Pending {
    UniqueFd fd;
    std::uint64_t serial;
    std::chrono::steady_clock::time_point deadline;
  };

  WindowService() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  void Wake() {
    std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
  }

  void Loop() {
    std::vector<Pending> pending;
    for (;;) {
      std::vector<pollfd> fds{{wake_.get(), POLLIN, 0}};
      std::vector<std::uint64_t> serials;
      {
        std::lock_guard<std::mutex> guard(lock_);
        retired_.clear();
        for (auto& [serial, fd] : listeners_) {
          fds.push_back({fd.get(), POLLIN, 0});
          serials.push_back(serial);
        }
      }
      auto now = std::chrono::steady_clock::now();
      int timeout = -1;
      for (auto& p : pending) {
        fds.push_back({p.fd.get(), POLLIN, 0});
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(p.deadline - now).count();
        timeout = timeout < 0 ? static_cast<int>(std::max<long long>(left, 0))
                              : std::min(timeout, static_cast<int>(std::max<long long>(left, 0)));
      }
      if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
        os::layer_log::Error("window registry: poll: {}", std::strerror(errno));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      if (fds[0].revents) {
        std::uint64_t count;
        (void)!::read(wake_.get(), &count, sizeof count);
      }
      std::vector<Pending> still;
      for (std::size_t i = 0; i < pending.size(); ++i) {
        if (fds[1 + serials.size() + i].revents)
          Handle(std::move(pending[i].fd), pending[i].serial);
        else if (pending[i].deadline > std::chrono::steady_clock::now())
          still.push_back(std::move(pending[i]));
      }
      pending = std::move(still);
      for (std::size_t i = 0; i < serials.size(); ++i) {
        if (!fds[1 + i].revents) continue;
        for (;;) {
          UniqueFd client(::accept4(fds[1 + i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
          if (!client) {
            if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
              // Out of descriptors, say: give the process a moment instead of spinning.
              os::layer_log::Error("window registry: accept: {}", std::strerror(errno));
              std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            break;
          }
          if (!PeerIsExpectedUser(client.get())) {
            os::layer_log::Warn("window registry: a request from another user was refused");
            continue;
          }
          pending.push_back({std::move(client), serials[i],
                             std::chrono::steady_clock::now() + kRequestPatience});
        }
      }
    }
  }

  static void Handle(UniqueFd connection, std::uint64_t serial) {
    wire::Request request;
    DWORD error = 0;
    long got = ReceiveMessage(connection.get(), &request, sizeof request, 0, error);
    if (got != static_cast<long>(sizeof request) || error != ERROR_SUCCESS ||
        request.magic != wire::kMagic)
      return;
    std::shared_ptr<WindowHost> host;
    WindowInfo info;
    {
      auto& registry = Windows();
      std::lock_guard<std::mutex> guard(registry.lock);
      auto it = registry.local_by_serial.find(serial);
      if (it != registry.local_by_serial.end()) {
        const LocalEntry& entry = registry.local.at(it->second);
        host = entry.host;
        info = entry.info;
      }
    }
    wire::Reply reply;
    if (!host) {
      reply.error = ERROR_INVALID_WINDOW_HANDLE;
      Reply(connection.get(), reply);
      return;
    }
    switch (request.kind) {
      case wire::Kind::kDescribe: {
        std::u16string_view class_name(info.class_name), caption(info.caption);
        class_name = class_name.substr(0, kMaxTextUnits);
        caption = caption.substr(0, kMaxTextUnits);
        reply.visible = info.visible;
        reply.class_units = static_cast<std::uint32_t>(class_name.size());
        reply.caption_units = static_cast<std::uint32_t>(caption.size());
        Reply(connection.get(), reply, class_name, caption);
        return;
      }
      case wire::Kind::kPost:
        reply.result = host->PostFromOtherProcess(request.message, request.wparam, request.lparam);
        if (!reply.result) reply.error = ERROR_INVALID_WINDOW_HANDLE;
        Reply(connection.get(), reply);
        return;
      default:
        // The host may wait for its UI thread: the service goes on meanwhile.
        std::thread([connection = std::move(connection), host, request]() {
          wire::Reply answer;
          answer.result = RunOnHost(*host, request, true);
          Reply(connection.get(), answer);
        }).detach();
        return;
    }
  }

  std::mutex lock_;
  std::map<std::uint64_t, UniqueFd> listeners_;
  std::vector<UniqueFd> retired_;
  UniqueFd wake_;
  bool started_ = false;
};

bool ProcessExists(std::uint32_t pid) {
  // Another user's process answers EPERM: it exists.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// Binds the window's socket under a temporary name and moves it into place,
// so that nobody ever sees the name before it is served.
std::string OpenWindowSocket(std::uint64_t serial) {
  auto folder = RuntimeSubdir("windows");
  if (!folder) return {};
  static const int cleared = ClearDeadWindowSockets();
  if (cleared > 0) os::layer_log::Info("window registry: {} socket(s) of ended processes removed", cleared);
  std::string path = *folder + "/" + SocketName(static_cast<std::uint32_t>(::getpid()),
                                                ProcessNonce(), serial);
  std::string temporary = path + ".new";
  DWORD error = 0;
  UniqueFd listener = ListenLocalSocket(temporary, error);
  if (!listener) {
    os::layer_log::Error("window registry: cannot make the socket of window {}: error {}", serial, error);
    return {};
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    os::layer_log::Error("window registry: cannot place {}: {}", path, std::strerror(errno));
    ::unlink(temporary.c_str());
    return {};
  }
  WindowService::Get().AddListener(serial, std::move(listener));
  return path;
}

template <class Change>
void ChangeInfo(HWND window, Change change) {
  auto& registry = Windows();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto it = registry.local.find(Key(window));
  if (it != registry.local.end()) change(it->second.info);
}

}  // namespace

HWND RegisterWindow(std::shared_ptr<WindowHost> host, WindowInfo info) {
  if (!host) return nullptr;
  auto& registry = Windows();
  std::uintptr_t key;
  std::uint64_t serial;
  bool top_level = info.top_level;
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    key = registry.next_handle;
    registry.next_handle += 4;
    serial = registry.next_serial++;
    registry.local[key] = LocalEntry{serial, std::move(host), std::move(info), {}};
    registry.local_by_serial[serial] = key;
  }
  if (top_level) {
    std::string path = OpenWindowSocket(serial);
    std::lock_guard<std::mutex> guard(registry.lock);
    auto it = registry.local.find(key);
    if (it != registry.local.end()) it->second.socket_path = path;
  }
  return Handle(key);
}

void UnregisterWindow(HWND window) {
  auto& registry = Windows();
  LocalEntry entry;
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    auto it = registry.local.find(Key(window));
    if (it == registry.local.end()) return;
    entry = std::move(it->second);
    registry.local.erase(it);
    registry.local_by_serial.erase(entry.serial);
  }
  if (!entry.socket_path.empty()) {
    ::unlink(entry.socket_path.c_str());
    WindowService::Get().RemoveListener(entry.serial);
  }
}

void SetWindowCaption(HWND window, std::u16string caption) {
  ChangeInfo(window, [&](WindowInfo& info) { info.caption = std::move(caption); });
}
void SetWindowClassName(HWND window, std::u16string class_name) {
  ChangeInfo(window, [&](WindowInfo& info) { info.class_name = std::move(class_name); });
}
void SetWindowVisible(HWND window, bool visible) {
  ChangeInfo(window, [&](WindowInfo& info) { info.visible = visible; });
}

std::shared_ptr<WindowHost> HostOfWindow(HWND window) {
  auto local = LocalWindowOf(window);
  return local ? local->host : nullptr;
}

std::optional<LocalWindow> LocalWindowOf(HWND window) {
  auto& registry = Windows();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto it = registry.local.find(Key(window));
  if (it == registry.local.end()) return std::nullopt;
  return LocalWindow{window, it->second.host, it->second.info};
}

std::optional<RemoteWindow> RemoteWindowOf(HWND window) {
  auto& registry = Windows();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto it = registry.remote.find(Key(window));
  if (it == registry.remote.end()) return std::nullopt;
  return it->second;
}

std::vector<LocalWindow> LocalTopLevelWindows() {
  auto& registry = Windows();
  std::lock_guard<std::mutex> guard(registry.lock);
  std::vector<LocalWindow> windows;
  for (auto& [key, entry] : registry.local)
    if (entry.info.top_level) windows.push_back({Handle(key), entry.host, entry.info});
  return windows;
}

std::vector<RemoteWindow> OtherProcessesWindows() {
  std::vector<RemoteWindow> windows;
  auto folder = RuntimeSubdir("windows");
  if (!folder) return windows;
  DIR* dir = ::opendir(folder->c_str());
  if (!dir) return windows;
  while (dirent* entry = ::readdir(dir)) {
    auto window = ParseSocketName(*folder, entry->d_name);
    if (window && window->nonce != ProcessNonce()) windows.push_back(std::move(*window));
  }
  ::closedir(dir);
  return windows;
}

int ClearDeadWindowSockets() {
  auto folder = RuntimeSubdir("windows");
  if (!folder) return 0;
  DIR* dir = ::opendir(folder->c_str());
  if (!dir) return 0;
  int removed = 0;
  constexpr std::string_view kHalfMade = ".new";
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.size() > kHalfMade.size() && name.substr(name.size() - kHalfMade.size()) == kHalfMade)
      name.remove_suffix(kHalfMade.size());
    auto window = ParseSocketName(*folder, name);
    if (!window || ProcessExists(window->pid)) continue;
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

HWND ProxyOf(const RemoteWindow& window) {
  auto& registry = Windows();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto id = std::make_pair(window.nonce, window.serial);
  if (auto it = registry.remote_by_id.find(id); it != registry.remote_by_id.end())
    return Handle(it->second);
  std::uintptr_t key = registry.next_handle;
  registry.next_handle += 4;
  registry.remote[key] = window;
  registry.remote_by_id[id] = key;
  return Handle(key);
}

wire::WindowRef RefOf(HWND window) {
  wire::WindowRef ref;
  if (auto remote = RemoteWindowOf(window)) {
    ref.is_window = 1;
    ref.pid = remote->pid;
    ref.nonce = remote->nonce;
    ref.serial = remote->serial;
    return ref;
  }
  auto& registry = Windows();
  std::lock_guard<std::mutex> guard(registry.lock);
  if (auto it = registry.local.find(Key(window)); it != registry.local.end()) {
    ref.is_window = 1;
    ref.pid = static_cast<std::uint32_t>(::getpid());
    ref.nonce = ProcessNonce();
    ref.serial = it->second.serial;
  } else {
    ref.special = static_cast<std::int64_t>(Key(window));
  }
  return ref;
}

HWND HandleOf(const wire::WindowRef& ref) {
  if (!ref.is_window) return Handle(static_cast<std::uintptr_t>(ref.special));
  if (ref.nonce == ProcessNonce()) {
    auto& registry = Windows();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto it = registry.local_by_serial.find(ref.serial);
    return it == registry.local_by_serial.end() ? nullptr : Handle(it->second);
  }
  auto folder = RuntimeSubdir("windows");
  if (!folder) return nullptr;
  RemoteWindow window{ref.pid, ref.nonce, ref.serial,
                      *folder + "/" + SocketName(ref.pid, ref.nonce, ref.serial)};
  return ProxyOf(window);
}

LRESULT RunOnHost(WindowHost& host, const wire::Request& request, bool from_other_process) {
  switch (request.kind) {
    case wire::Kind::kPost:
      return from_other_process ? host.PostFromOtherProcess(request.message, request.wparam, request.lparam)
                                : host.Post(request.message, request.wparam, request.lparam);
    case wire::Kind::kSend:
      return from_other_process ? host.DeliverFromOtherProcess(request.message, request.wparam, request.lparam)
                                : host.Deliver(request.message, request.wparam, request.lparam);
    case wire::Kind::kGetLong:
      return host.GetLong(request.number);
    case wire::Kind::kSetLong:
      return host.SetLong(request.number, static_cast<LONG>(request.lparam));
    case wire::Kind::kShow:
      return host.Show(request.number);
    case wire::Kind::kForeground:
      return host.SetForeground();
    case wire::Kind::kSetPos:
      return host.SetPos(HandleOf(request.insert_after), request.x, request.y, request.cx,
                         request.cy, static_cast<UINT>(request.number));
    case wire::Kind::kDescribe:
      break;
  }
  return 0;
}

}  // namespace os
