#include "cef/aria2/engine_port.h"

#include <cstring>
#include <random>
#include <vector>

#include "platform/os/tcp_table.h"

namespace aria2 {
namespace {

struct Socket {
  bool v6;
  BYTE address[16];
  int port;
  bool listening;
  DWORD owner;
};

int HostPort(DWORD network_port) { return static_cast<int>(((network_port & 0xff) << 8) | ((network_port >> 8) & 0xff)); }

// One family's table; the size may grow between the two calls, so it asks
// again while the table does not fit.
template <typename Table>
std::vector<BYTE> TableOf(ULONG family, TCP_TABLE_CLASS table_class) {
  std::vector<BYTE> buffer;
  for (int attempt = 0; attempt < 5; ++attempt) {
    DWORD size = static_cast<DWORD>(buffer.size());
    DWORD result = GetExtendedTcpTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE, family, table_class, 0);
    if (result == NO_ERROR) return buffer;
    if (result != ERROR_INSUFFICIENT_BUFFER) break;
    buffer.assign(size + 16 * sizeof(Table), 0);
  }
  return {};
}

std::vector<Socket> Sockets(TCP_TABLE_CLASS table_class) {
  std::vector<Socket> sockets;
  std::vector<BYTE> v4 = TableOf<MIB_TCPROW_OWNER_PID>(AF_INET, table_class);
  if (!v4.empty()) {
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(v4.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_TCPROW_OWNER_PID& row = table->table[i];
      Socket socket{false, {}, HostPort(row.dwLocalPort), row.dwState == MIB_TCP_STATE_LISTEN, row.dwOwningPid};
      std::memcpy(socket.address, &row.dwLocalAddr, 4);
      sockets.push_back(socket);
    }
  }
  std::vector<BYTE> v6 = TableOf<MIB_TCP6ROW_OWNER_PID>(AF_INET6, table_class);
  if (!v6.empty()) {
    const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(v6.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
      Socket socket{true, {}, HostPort(row.dwLocalPort), row.dwState == MIB_TCP_STATE_LISTEN, row.dwOwningPid};
      std::memcpy(socket.address, row.ucLocalAddr, 16);
      sockets.push_back(socket);
    }
  }
  return sockets;
}

template <std::size_t N>
bool Is(const Socket& socket, const BYTE (&address)[N]) {
  return std::memcmp(socket.address, address, N) == 0;
}

constexpr BYTE kV4Loopback[] = {127, 0, 0, 1};
constexpr BYTE kV4Any[] = {0, 0, 0, 0};
constexpr BYTE kV6Any[16] = {};
constexpr BYTE kV6Loopback[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
constexpr BYTE kV6Mapped127[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1};

bool Takes127(const Socket& socket) {
  return socket.v6 ? Is(socket, kV6Any) || Is(socket, kV6Mapped127) : Is(socket, kV4Loopback) || Is(socket, kV4Any);
}

bool OnLoopback(const Socket& socket) { return Takes127(socket) || (socket.v6 && Is(socket, kV6Loopback)); }

}  // namespace

PortHolder HolderOf127(int port, DWORD process_id) {
  PortHolder holder = PortHolder::kNobody;
  for (const Socket& socket : Sockets(TCP_TABLE_OWNER_PID_LISTENER)) {
    if (socket.port != port || !Takes127(socket)) continue;
    if (socket.owner == 0 || socket.owner != process_id) return PortHolder::kOther;
    holder = PortHolder::kProcess;
  }
  return holder;
}

std::optional<DWORD> OtherListener(int port, DWORD process_id) {
  for (const Socket& socket : Sockets(TCP_TABLE_OWNER_PID_LISTENER))
    if (socket.port == port && OnLoopback(socket) && (socket.owner == 0 || socket.owner != process_id))
      return socket.owner;
  return std::nullopt;
}

int UnusedPort() {
  std::vector<Socket> sockets = Sockets(TCP_TABLE_OWNER_PID_ALL);
  std::random_device source;
  std::uniform_int_distribution<int> dynamic(49152, 65535);
  for (int attempt = 0; attempt < 64; ++attempt) {
    int port = dynamic(source);
    bool used = false;
    for (const Socket& socket : sockets) used = used || socket.port == port;
    if (!used) return port;
  }
  return 0;
}

}  // namespace aria2
