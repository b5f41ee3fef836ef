#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/os/layer_log.h"
#include "platform/os/unix_socket.h"
#include "platform/os/window_calls.h"
#include "platform/os/window_registry_internal.h"

namespace os {

bool CallRemoteWindow(const RemoteWindow& window, const wire::Request& request, bool wait,
                      DWORD timeout_ms, RemoteAnswer* answer, DWORD& error) {
  UniqueFd fd = ConnectLocalSocket(window.socket_path, error);
  if (!fd) {
    if (error == ERROR_FILE_NOT_FOUND) {
      // Nobody serves it: its process has ended.
      ::unlink(window.socket_path.c_str());
      error = ERROR_INVALID_WINDOW_HANDLE;
    }
    return false;
  }
  // Never waits: a window whose queue is full loses the request instead.
  if (::send(fd.get(), &request, sizeof request, MSG_NOSIGNAL | MSG_DONTWAIT) !=
      static_cast<ssize_t>(sizeof request)) {
    error = errno == EAGAIN ? ERROR_PIPE_BUSY : ERROR_NO_DATA;
    os::layer_log::Warn("window registry: request to {} not sent: {}", window.socket_path,
                 std::strerror(errno));
    return false;
  }
  if (!wait) return true;
  std::vector<char> buffer(sizeof(wire::Reply) + 4 * 4096 + 16);
  long got = ReceiveMessage(fd.get(), buffer.data(), buffer.size(), timeout_ms, error);
  wire::Reply reply;
  if (got < static_cast<long>(sizeof reply)) {
    if (got >= 0) error = ERROR_INVALID_PARAMETER;
    return false;
  }
  std::memcpy(&reply, buffer.data(), sizeof reply);
  std::size_t units = std::size_t{reply.class_units} + reply.caption_units;
  if (reply.magic != wire::kMagic || sizeof reply + units * 2 != static_cast<std::size_t>(got)) {
    error = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (reply.error != 0) {
    error = reply.error;
    return false;
  }
  if (answer) {
    answer->reply = reply;
    const char* text = buffer.data() + sizeof reply;
    answer->class_name.resize(reply.class_units);
    std::memcpy(answer->class_name.data(), text, reply.class_units * 2);
    answer->caption.resize(reply.caption_units);
    std::memcpy(answer->caption.data(), text + reply.class_units * 2, reply.caption_units * 2);
  }
  error = ERROR_SUCCESS;
  return true;
}

}  // namespace os
