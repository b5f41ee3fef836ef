// The host's socket headers come first: their AF_INET6 is the one the table
// is asked with here.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/os/tcp_table.h"

namespace {

// A listening socket of this process on `address` (port 0: the system picks);
// its port in host order.
int Listen(int family, const char* address, int& fd) {
  fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage storage{};
  socklen_t size = 0;
  if (family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &v4->sin_addr);
    size = sizeof *v4;
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, address, &v6->sin6_addr);
    size = sizeof *v6;
  }
  // 0 marks failure, which no bound TCP socket has as its port. The descriptor is handed back
  // through fd in either case.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 || ::listen(fd, 4) != 0) return 0;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &size);
  // getsockname has replaced the requested port 0 with the one the system picked, in network byte
  // order.
  return ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&storage)->sin_port
                                 : reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
}

// Asks twice: the null buffer makes the first call report the size needed, and the second call
// fills a buffer. Other processes may open sockets in between, so there is room for 64 more rows.
// Table is the row type and serves only for that reserve; callers cast the bytes to the table type
// that fits their family and class.
template <typename Table>
std::vector<BYTE> Fetch(ULONG family, TCP_TABLE_CLASS table_class) {
  DWORD size = 0;
  EXPECT_EQ(GetExtendedTcpTable(nullptr, &size, TRUE, family, table_class, 0), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buffer(size + 64 * sizeof(Table));
  // size is input as well as output, so it must state the enlarged capacity before the second
  // call.
  size = static_cast<DWORD>(buffer.size());
  EXPECT_EQ(GetExtendedTcpTable(buffer.data(), &size, TRUE, family, table_class, 0), static_cast<DWORD>(NO_ERROR));
  return buffer;
}

// Gives the process that owns the first row with this local port and address, or -1 if there is
// none. The class asked for covers sockets in every state, so the state is passed out for the
// caller to check.
DWORD OwnerOf4(int port, const char* address, DWORD* state = nullptr) {
  std::vector<BYTE> buffer = Fetch<MIB_TCPROW_OWNER_PID>(AF_INET, TCP_TABLE_OWNER_PID_ALL);
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  in_addr wanted{};
  ::inet_pton(AF_INET, address, &wanted);
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = table->table[i];
    // The row keeps the port in network order in its low 16 bits, hence the cut before ntohs. On a
    // little-endian host, port 8080 (0x1F90) is stored as 0x901F.
    if (ntohs(static_cast<uint16_t>(row.dwLocalPort)) == port && row.dwLocalAddr == wanted.s_addr) {
      if (state) *state = row.dwState;
      return row.dwOwningPid;
    }
  }
  return static_cast<DWORD>(-1);
}

// Asks for listeners only. -1 means no matching row and -2 a matching row in some other state, so
// a failed comparison tells the two apart.
DWORD OwnerOf6(int port, const char* address) {
  std::vector<BYTE> buffer = Fetch<MIB_TCP6ROW_OWNER_PID>(AF_INET6, TCP_TABLE_OWNER_PID_LISTENER);
  const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(buffer.data());
  in6_addr wanted{};
  ::inet_pton(AF_INET6, address, &wanted);
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
    if (ntohs(static_cast<uint16_t>(row.dwLocalPort)) == port && std::memcmp(row.ucLocalAddr, &wanted, 16) == 0)
      return row.dwState == MIB_TCP_STATE_LISTEN ? row.dwOwningPid : static_cast<DWORD>(-2);
  }
  return static_cast<DWORD>(-1);
}

TEST(TcpTable, ListenersShowTheirAddressPortAndOwningProcess) {
  int v4 = -1, v6 = -1;
  int port4 = Listen(AF_INET, "127.0.0.1", v4);
  int port6 = Listen(AF_INET6, "::1", v6);
  ASSERT_NE(port4, 0);
  ASSERT_NE(port6, 0);
  DWORD state = 0;
  EXPECT_EQ(OwnerOf4(port4, "127.0.0.1", &state), static_cast<DWORD>(::getpid()));
  EXPECT_EQ(state, static_cast<DWORD>(MIB_TCP_STATE_LISTEN));
  EXPECT_EQ(OwnerOf6(port6, "::1"), static_cast<DWORD>(::getpid()));
  // The Windows value of the IPv6 family is taken too.
  DWORD size = 0;
  EXPECT_EQ(GetExtendedTcpTable(nullptr, &size, FALSE, 23, TCP_TABLE_OWNER_PID_LISTENER, 0),
            static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // A socket of another process is that process's; once it is closed, the
  // port is gone from the table.
  int told[2];
  ASSERT_EQ(::pipe(told), 0);
  pid_t other = ::fork();
  // The child sends its port through the pipe and then sleeps in pause, which keeps its listener
  // open while the parent looks. It ends with _exit or a signal, so it never runs on into the rest
  // of the test program.
  if (other == 0) {
    int fd = -1;
    int port = Listen(AF_INET, "127.0.0.1", fd);
    if (::write(told[1], &port, sizeof port) != sizeof port) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  int other_port = 0;
  // The read blocks until the child has written, and the child writes only after listening, so the
  // row exists before the lookup.
  ASSERT_EQ(::read(told[0], &other_port, sizeof other_port), static_cast<ssize_t>(sizeof other_port));
  EXPECT_EQ(OwnerOf4(other_port, "127.0.0.1"), static_cast<DWORD>(other));
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  ::close(told[0]);
  ::close(told[1]);
  ::close(v4);
  ::close(v6);
  // These sockets never accepted a connection, so closing them leaves no lingering row behind.
  EXPECT_EQ(OwnerOf4(port4, "127.0.0.1"), static_cast<DWORD>(-1));
  EXPECT_EQ(OwnerOf6(port6, "::1"), static_cast<DWORD>(-1));
}

TEST(TcpTable, ShortBuffersAndUnknownRequestsAreRefused) {
  // Three bytes cannot hold even the row count. The call must fail without filling the buffer and
  // put the size needed into size.
  DWORD size = 3;
  BYTE small[3];
  EXPECT_EQ(GetExtendedTcpTable(small, &size, FALSE, 2, TCP_TABLE_OWNER_PID_ALL, 0),
            static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_GE(size, sizeof(DWORD) + sizeof(MIB_TCPROW_OWNER_PID));
  // A null buffer with a valid request gives ERROR_INSUFFICIENT_BUFFER, so this error shows that
  // the family itself was refused.
  EXPECT_EQ(GetExtendedTcpTable(nullptr, &size, FALSE, 7, TCP_TABLE_OWNER_PID_ALL, 0),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetExtendedTcpTable(nullptr, &size, FALSE, 2, TCP_TABLE_BASIC_ALL, 0),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
