// Ports for the servers and engines a test starts, and ports where nothing
// listens.
//
// A port handed by number to another process (the download engine's RPC
// port) is taken below the kernel's range of ephemeral ports: those are handed
// out to every connection made meanwhile (other suites run servers, engines
// and browsers beside this one), while a port below it is only ever taken by
// name. It is checked free on every address of both families, as the engine
// listens on all of them.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>

namespace testsupport {

inline bool PortFreeOnEveryAddress(int port) {
  int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  bool free = false;
  if (fd >= 0) {
    int off = 0;  // both families
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(static_cast<uint16_t>(port));
    free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  } else {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    free = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  if (fd >= 0) ::close(fd);
  return free;
}

// A port nobody uses now, below the ephemeral range; 0 when none was found.
inline int FreePortBelowEphemeral() {
  int low = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> pick(std::max(1024, low - 8000), low - 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    int port = pick(random);
    if (PortFreeOnEveryAddress(port)) return port;
  }
  return 0;
}

// The port for a server the test starts that takes its port by number.
inline int FreeLoopbackPort() { return FreePortBelowEphemeral(); }

// A loopback port where connections are refused for as long as this lives:
// bound by the test and never listened on, so no other process can take it
// meanwhile (a port merely assumed closed, such as 1 or 9, may be served).
class RefusedPort {
 public:
  RefusedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~RefusedPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;

  int port() const { return port_; }
  // "https://127.0.0.1:<port>" and what follows.
  std::string Url(const std::string& path = "") const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// "https://127.0.0.1:<port>" of a refused port held for the whole process.
inline std::string RefusedOrigin() {
  static const RefusedPort* const port = new RefusedPort;
  return port->Url();
}

}  // namespace testsupport
