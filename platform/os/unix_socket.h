// Local sockets of the layer: SOCK_SEQPACKET Unix-domain sockets in the
// runtime folder, so that one read gives one whole message. Every socket here
// checks its peer's user (SO_PEERCRED) against ExpectedPeerUid().
#pragma once

#include <string>

#include "platform/os/win_types.h"

namespace os {

// An owned file descriptor, closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Connects to the socket at `path`. Without `wait_for_room` a server whose
// queue is full fails at once (ERROR_PIPE_BUSY). A missing socket, or one that
// nobody serves, gives ERROR_FILE_NOT_FOUND; a peer of another user
// ERROR_ACCESS_DENIED. The error is in `error`.
UniqueFd ConnectLocalSocket(const std::string& path, DWORD& error);

// Binds and listens at `path`. A socket file left by a process that died is
// replaced; one that a live process serves gives ERROR_PIPE_BUSY.
UniqueFd ListenLocalSocket(const std::string& path, DWORD& error);

// Takes one waiting connection whose peer is of the expected user; other
// peers are closed and skipped. Waits at most `timeout_ms` (INFINITE: no
// bound); nothing on time-out (ERROR_TIMEOUT) or failure.
UniqueFd AcceptLocalSocket(int listener, DWORD timeout_ms, DWORD& error);

bool PeerIsExpectedUser(int fd);

// Waits until `fd` can be read (a message, or the peer's end); false on
// time-out. INFINITE waits without a bound.
bool WaitReadable(int fd, DWORD timeout_ms);

// One message into `buffer`. Returns its size, or -1 with `error` set:
// ERROR_BROKEN_PIPE when the peer closed, ERROR_TIMEOUT when nothing came in
// time. A message longer than `size` gives its first `size` bytes and
// ERROR_MORE_DATA (the rest is lost).
long ReceiveMessage(int fd, void* buffer, std::size_t size, DWORD timeout_ms, DWORD& error);

// One message, whole. ERROR_NO_DATA when the peer has gone.
bool SendWholeMessage(int fd, const void* data, std::size_t size, DWORD& error);

}  // namespace os

#ifndef ERROR_BROKEN_PIPE
#define ERROR_BROKEN_PIPE 109L
#endif
#ifndef ERROR_PIPE_BUSY
#define ERROR_PIPE_BUSY 231L
#endif
#ifndef ERROR_NO_DATA
#define ERROR_NO_DATA 232L
#endif
#ifndef ERROR_PIPE_NOT_CONNECTED
#define ERROR_PIPE_NOT_CONNECTED 233L
#endif
#ifndef ERROR_PIPE_CONNECTED
#define ERROR_PIPE_CONNECTED 535L
#endif
