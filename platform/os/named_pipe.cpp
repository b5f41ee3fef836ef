#include "platform/os/named_pipe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/os/layer_log.h"
#include "platform/os/last_error.h"
#include "platform/os/runtime_dir.h"
#include "platform/os/text.h"

namespace os {
namespace {

constexpr std::u16string_view kPipePrefix = u"\\\\.\\pipe\\";

std::optional<std::u16string_view> PipeName(std::u16string_view path) {
  if (path.size() <= kPipePrefix.size()) return std::nullopt;
  for (std::size_t i = 0; i < kPipePrefix.size(); ++i) {
    char16_t want = kPipePrefix[i];
    char16_t got = path[i];
    if (want == u'\\' ? (got != u'\\' && got != u'/') : UpcaseChar(got) != UpcaseChar(want))
      return std::nullopt;
  }
  return path.substr(kPipePrefix.size());
}

// A server's listening socket, shared by the instances of one name in this
// process. The socket file goes with it, unless another server replaced it.
class PipeListener {
 public:
  PipeListener(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) inode_ = st.st_ino;
  }
  ~PipeListener() {
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0 && st.st_ino == inode_) ::unlink(path_.c_str());
  }
  int fd() const { return fd_.get(); }

 private:
  std::string path_;
  UniqueFd fd_;
  ino_t inode_ = 0;
};

struct ListenerTable {
  std::mutex lock;
  std::map<std::string, std::weak_ptr<PipeListener>> by_path;
};

ListenerTable& Listeners() {
  static auto* table = new ListenerTable;
  return *table;
}

std::shared_ptr<PipeListener> ListenerFor(const std::string& path, DWORD& error) {
  auto& table = Listeners();
  std::lock_guard<std::mutex> guard(table.lock);
  if (auto existing = table.by_path[path].lock()) return existing;
  UniqueFd fd = ListenLocalSocket(path, error);
  if (!fd) return nullptr;
  auto listener = std::make_shared<PipeListener>(path, std::move(fd));
  table.by_path[path] = listener;
  return listener;
}

using Connection = std::shared_ptr<UniqueFd>;

class PipeEnd : public IoObject {
 public:
  explicit PipeEnd(UniqueFd client) : connection_(std::make_shared<UniqueFd>(std::move(client))) {}
  explicit PipeEnd(std::shared_ptr<PipeListener> listener) : listener_(std::move(listener)) {}

  bool Read(void* buffer, DWORD size, DWORD* done, DWORD timeout_ms) override {
    Connection connection = Current();
    if (!connection) return Fail(listener_ ? ERROR_PIPE_LISTENING : ERROR_PIPE_NOT_CONNECTED);
    DWORD error = 0;
    long got = ReceiveMessage(connection->get(), buffer, size, timeout_ms, error);
    if (got < 0) return Fail(error);
    *done = static_cast<DWORD>(got);
    if (error != ERROR_SUCCESS) return Fail(error);  // ERROR_MORE_DATA, with the first part
    return true;
  }

  bool Write(const void* data, DWORD size, DWORD* done) override {
    Connection connection = Current();
    if (!connection) return Fail(listener_ ? ERROR_PIPE_LISTENING : ERROR_PIPE_NOT_CONNECTED);
    // An empty message could not be told from the peer's end on the socket.
    if (size == 0) return true;
    DWORD error = 0;
    if (!SendWholeMessage(connection->get(), data, size, error)) return Fail(error);
    *done = size;
    return true;
  }

  bool Connect(DWORD timeout_ms) {
    if (!listener_) return Fail(ERROR_INVALID_HANDLE);
    if (Current()) return Fail(ERROR_PIPE_CONNECTED);
    DWORD error = 0;
    UniqueFd client = AcceptLocalSocket(listener_->fd(), timeout_ms, error);
    if (!client) return Fail(error);
    std::lock_guard<std::mutex> guard(lock_);
    connection_ = std::make_shared<UniqueFd>(std::move(client));
    return true;
  }

  bool Disconnect() {
    if (!listener_) return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> guard(lock_);
    connection_.reset();
    return true;
  }

 private:
  static bool Fail(DWORD error) {
    SetLastError(error);
    return false;
  }
  Connection Current() {
    std::lock_guard<std::mutex> guard(lock_);
    return connection_;
  }

  std::mutex lock_;
  Connection connection_;  // a reader keeps its copy, so a disconnect never pulls the fd away
  std::shared_ptr<PipeListener> listener_;
};

}  // namespace

bool IsPipePath(std::u16string_view path) { return PipeName(path).has_value(); }

std::optional<std::string> PipeSocketPath(std::u16string_view path) {
  auto name = PipeName(path);
  if (!name) return std::nullopt;
  auto folder = RuntimeSubdir("pipe");
  if (!folder) return std::nullopt;
  return *folder + "/" + EscapeNameForHost(Downcase(*name));
}

HANDLE OpenPipeClient(std::u16string_view path) {
  auto socket_path = PipeSocketPath(path);
  if (!socket_path) {
    if (!IsPipePath(path)) SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  DWORD error = 0;
  UniqueFd fd = ConnectLocalSocket(*socket_path, error);
  if (!fd) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  return NewHandle(std::make_shared<PipeEnd>(std::move(fd)));
}

BOOL ConnectNamedPipeWithin(HANDLE pipe, DWORD timeout_ms) {
  auto end = ObjectAs<PipeEnd>(pipe);
  if (!end) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return end->Connect(timeout_ms) ? TRUE : FALSE;
}

}  // namespace os

HANDLE CreateNamedPipeW(LPCWSTR name, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, void*) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto socket_path = os::PipeSocketPath(name);
  if (!socket_path) {
    if (!os::IsPipePath(name)) SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  DWORD error = 0;
  auto listener = os::ListenerFor(*socket_path, error);
  if (!listener) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  return os::NewHandle(std::make_shared<os::PipeEnd>(std::move(listener)));
}

BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped) {
  if (overlapped) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return os::ConnectNamedPipeWithin(pipe, INFINITE);
}

BOOL DisconnectNamedPipe(HANDLE pipe) {
  auto end = os::ObjectAs<os::PipeEnd>(pipe);
  if (!end) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return end->Disconnect() ? TRUE : FALSE;
}
