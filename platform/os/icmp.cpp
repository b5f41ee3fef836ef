#include "platform/os/icmp.h"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "platform/os/layer_log.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/settings.h"

namespace {

class IcmpSocket : public os::KernelObject {
 public:
  IcmpSocket(int fd, bool raw) : fd_(fd), raw_(raw) {}
  ~IcmpSocket() override { ::close(fd_); }
  int fd() const { return fd_; }
  bool raw() const { return raw_; }

 private:
  int fd_;
  bool raw_;
};

std::uint16_t InternetChecksum(const unsigned char* data, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < length; i += 2) sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
  if (length & 1) sum += static_cast<std::uint32_t>(data[length - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

std::uint16_t NextSequence() {
  static std::atomic<std::uint16_t> sequence{0};
  return ++sequence;
}

void WriteReply(void* buffer, DWORD size, IPAddr from, ULONG status, ULONG round_trip) {
  ICMP_ECHO_REPLY reply{};
  reply.Address = from;
  reply.Status = status;
  reply.RoundTripTime = round_trip;
  std::memcpy(buffer, &reply, std::min<std::size_t>(size, sizeof reply));
}

}  // namespace

HANDLE IcmpCreateFile() {
  if (os::Setting("icmp_sockets", "") == "none") {
    os::layer_log::Error("ICMP: sockets are switched off (setting icmp_sockets)");
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  bool raw = false;
  if (fd < 0) {
    int datagram_error = errno;
    fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    raw = true;
    if (fd < 0) {
      os::layer_log::Error(
          "ICMP: neither a datagram socket ({}; see net.ipv4.ping_group_range) nor a raw socket ({}; "
          "needs CAP_NET_RAW) opens",
          std::strerror(datagram_error), std::strerror(errno));
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
  }
  return os::NewHandle(std::make_shared<IcmpSocket>(fd, raw));
}

BOOL IcmpCloseHandle(HANDLE handle) {
  if (!os::ObjectAs<IcmpSocket>(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(handle);
}

DWORD IcmpSendEcho(HANDLE handle, IPAddr destination, LPVOID request_data, WORD request_size,
                   IP_OPTION_INFORMATION* options, LPVOID reply_buffer, DWORD reply_size,
                   DWORD timeout) {
  (void)options;
  auto icmp = os::ObjectAs<IcmpSocket>(handle);
  if (!icmp) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!reply_buffer || reply_size < 12) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::uint16_t sequence = NextSequence();
  std::string packet(sizeof(icmphdr) + request_size, '\0');
  auto* header = reinterpret_cast<icmphdr*>(packet.data());
  header->type = ICMP_ECHO;
  header->un.echo.id = htons(static_cast<std::uint16_t>(::getpid()));
  header->un.echo.sequence = htons(sequence);
  if (request_size) std::memcpy(packet.data() + sizeof(icmphdr), request_data, request_size);
  header->checksum = htons(InternetChecksum(reinterpret_cast<unsigned char*>(packet.data()), packet.size()));

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = destination;
  auto start = std::chrono::steady_clock::now();
  if (::sendto(icmp->fd(), packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
    os::layer_log::Warn("ICMP: sending the echo request failed: {}", std::strerror(errno));
    WriteReply(reply_buffer, reply_size, destination, IP_GENERAL_FAILURE, 0);
    SetLastError(IP_GENERAL_FAILURE);
    return 0;
  }
  auto deadline = start + std::chrono::milliseconds(timeout);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wait{icmp->fd(), POLLIN, 0};
    if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
    unsigned char in[1500];
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    ssize_t got = ::recvfrom(icmp->fd(), in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
    if (got <= 0) continue;
    std::size_t offset = 0;
    if (icmp->raw()) {
      if (got < static_cast<ssize_t>(sizeof(iphdr))) continue;
      offset = static_cast<std::size_t>(reinterpret_cast<iphdr*>(in)->ihl) * 4;
    }
    if (static_cast<std::size_t>(got) < offset + sizeof(icmphdr)) continue;
    const auto* answer = reinterpret_cast<const icmphdr*>(in + offset);
    // A datagram socket gets only its own replies (the kernel sets the id);
    // a raw socket sees every ICMP packet and must pick its own.
    if (answer->type != ICMP_ECHOREPLY || ntohs(answer->un.echo.sequence) != sequence) continue;
    if (icmp->raw() && answer->un.echo.id != header->un.echo.id) continue;
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    WriteReply(reply_buffer, reply_size, from.sin_addr.s_addr, IP_SUCCESS, static_cast<ULONG>(elapsed.count()));
    return 1;
  }
  WriteReply(reply_buffer, reply_size, destination, IP_REQ_TIMED_OUT, 0);
  SetLastError(IP_REQ_TIMED_OUT);
  return 0;
}
