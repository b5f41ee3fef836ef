#include "platform/os/unix_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/os/layer_log.h"
#include "platform/os/last_error.h"
#include "platform/os/runtime_dir.h"

namespace os {
namespace {

bool MakeAddress(const std::string& path, sockaddr_un& address, DWORD& error) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    error = ERROR_FILENAME_EXCED_RANGE;
    os::layer_log::Error("socket path too long for a local socket: {}", path);
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

UniqueFd NewSocket(DWORD& error) {
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = WinErrorFromErrno(errno);
    os::layer_log::Error("local socket: {}", std::strerror(errno));
  }
  return UniqueFd(fd);
}

bool SetBlocking(int fd, bool blocking) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, flags) == 0;
}

int PollTimeout(std::chrono::steady_clock::time_point deadline, DWORD timeout_ms) {
  if (timeout_ms == INFINITE) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                  deadline - std::chrono::steady_clock::now())
                  .count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool PeerIsExpectedUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ExpectedPeerUid();
}

UniqueFd ConnectLocalSocket(const std::string& path, DWORD& error) {
  sockaddr_un address;
  if (!MakeAddress(path, address, error)) return {};
  UniqueFd fd = NewSocket(error);
  if (!fd) return {};
  // Non-blocking for the connect only, so a server with a full queue answers
  // "busy" instead of holding the caller.
  SetBlocking(fd.get(), false);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int err = errno;
    if (err == EAGAIN || err == EINPROGRESS)
      error = ERROR_PIPE_BUSY;
    else if (err == ENOENT || err == ECONNREFUSED || err == ENOTDIR)
      error = ERROR_FILE_NOT_FOUND;
    else
      error = WinErrorFromErrno(err);
    return {};
  }
  SetBlocking(fd.get(), true);
  if (!PeerIsExpectedUser(fd.get())) {
    error = ERROR_ACCESS_DENIED;
    os::layer_log::Warn("local socket {}: served by another user; refused", path);
    return {};
  }
  error = ERROR_SUCCESS;
  return fd;
}

UniqueFd ListenLocalSocket(const std::string& path, DWORD& error) {
  sockaddr_un address;
  if (!MakeAddress(path, address, error)) return {};
  for (int attempt = 0; attempt < 2; ++attempt) {
    UniqueFd fd = NewSocket(error);
    if (!fd) return {};
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      if (::listen(fd.get(), 16) != 0) {
        error = WinErrorFromErrno(errno);
        os::layer_log::Error("local socket {}: listen: {}", path, std::strerror(errno));
        ::unlink(path.c_str());
        return {};
      }
      error = ERROR_SUCCESS;
      return fd;
    }
    if (errno != EADDRINUSE || attempt > 0) {
      error = WinErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
      os::layer_log::Error("local socket {}: bind: {}", path, std::strerror(errno));
      return {};
    }
    // Someone's socket file is there: replace it only when nobody serves it.
    DWORD probe_error = 0;
    if (ConnectLocalSocket(path, probe_error) || probe_error == ERROR_PIPE_BUSY ||
        probe_error == ERROR_ACCESS_DENIED) {
      error = ERROR_PIPE_BUSY;
      return {};
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
      error = ERROR_ACCESS_DENIED;
      os::layer_log::Error("local socket {}: a file that is not a socket is in the way", path);
      return {};
    }
    ::unlink(path.c_str());
  }
  error = ERROR_PIPE_BUSY;
  return {};
}

UniqueFd AcceptLocalSocket(int listener, DWORD timeout_ms, DWORD& error) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(
                                                          timeout_ms == INFINITE ? 0 : timeout_ms);
  for (;;) {
    pollfd p{listener, POLLIN, 0};
    int ready = ::poll(&p, 1, PollTimeout(deadline, timeout_ms));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      error = WinErrorFromErrno(errno);
      return {};
    }
    if (ready == 0) {
      error = ERROR_TIMEOUT;
      return {};
    }
    UniqueFd fd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd) {
      if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) continue;
      error = WinErrorFromErrno(errno);
      return {};
    }
    SetBlocking(fd.get(), true);
    if (!PeerIsExpectedUser(fd.get())) {
      os::layer_log::Warn("local socket: a peer of another user was refused");
      continue;
    }
    error = ERROR_SUCCESS;
    return fd;
  }
}

bool WaitReadable(int fd, DWORD timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(
                                                          timeout_ms == INFINITE ? 0 : timeout_ms);
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, PollTimeout(deadline, timeout_ms));
    if (ready < 0 && errno == EINTR) continue;
    return ready != 0;  // an error counts as readable: the read reports it
  }
}

long ReceiveMessage(int fd, void* buffer, std::size_t size, DWORD timeout_ms, DWORD& error) {
  if (!WaitReadable(fd, timeout_ms)) {
    error = ERROR_TIMEOUT;
    return -1;
  }
  for (;;) {
    iovec part{buffer, size};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    ssize_t got = ::recvmsg(fd, &header, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = (errno == ECONNRESET || errno == ENOTCONN) ? ERROR_BROKEN_PIPE
                                                         : WinErrorFromErrno(errno);
      return -1;
    }
    if (got == 0 && size > 0) {
      error = ERROR_BROKEN_PIPE;
      return -1;
    }
    error = (header.msg_flags & MSG_TRUNC) ? ERROR_MORE_DATA : ERROR_SUCCESS;
    return static_cast<long>(got);
  }
}

bool SendWholeMessage(int fd, const void* data, std::size_t size, DWORD& error) {
  for (;;) {
    ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) {
      error = (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN)
                  ? ERROR_NO_DATA
                  : WinErrorFromErrno(errno);
      return false;
    }
    error = ERROR_SUCCESS;
    return true;
  }
}

}  // namespace os
