#include "platform/os/tcp_table.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr ULONG kHostInet6 = 10;  // the host's AF_INET6

struct Row {
  DWORD state = 0;
  BYTE local[16] = {};
  DWORD local_port = 0;  // network byte order
  BYTE remote[16] = {};
  DWORD remote_port = 0;
  unsigned long long inode = 0;
  DWORD owner = 0;
};

// The kernel's states (include/net/tcp_states.h) as the IP helper names them.
DWORD MibState(unsigned kernel) {
  static constexpr DWORD kStates[] = {0,
                                      MIB_TCP_STATE_ESTAB,
                                      MIB_TCP_STATE_SYN_SENT,
                                      MIB_TCP_STATE_SYN_RCVD,
                                      MIB_TCP_STATE_FIN_WAIT1,
                                      MIB_TCP_STATE_FIN_WAIT2,
                                      MIB_TCP_STATE_TIME_WAIT,
                                      MIB_TCP_STATE_CLOSED,
                                      MIB_TCP_STATE_CLOSE_WAIT,
                                      MIB_TCP_STATE_LAST_ACK,
                                      MIB_TCP_STATE_LISTEN,
                                      MIB_TCP_STATE_CLOSING,
                                      MIB_TCP_STATE_SYN_RCVD};
  return kernel < std::size(kStates) ? kStates[kernel] : MIB_TCP_STATE_CLOSED;
}

DWORD PortInNetworkOrder(unsigned long port) {
  return static_cast<DWORD>(((port & 0xff) << 8) | ((port >> 8) & 0xff));
}

// "0100007F:1F90": the address as the kernel prints it (each 32-bit word of
// it in memory order, as a hexadecimal number) and the port as a number.
bool ParseEndpoint(const std::string& text, BYTE* address, std::size_t words, DWORD& port) {
  std::size_t colon = text.find(':');
  if (colon != words * 8) return false;
  for (std::size_t w = 0; w < words; ++w) {
    std::uint32_t word = static_cast<std::uint32_t>(std::strtoul(text.substr(w * 8, 8).c_str(), nullptr, 16));
    std::memcpy(address + w * 4, &word, 4);
  }
  port = PortInNetworkOrder(std::strtoul(text.c_str() + colon + 1, nullptr, 16));
  return true;
}

std::vector<Row> ReadRows(const char* file, std::size_t words, TCP_TABLE_CLASS table_class) {
  std::vector<Row> rows;
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    Row row;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> row.inode))
      continue;
    if (!ParseEndpoint(local, row.local, words, row.local_port) ||
        !ParseEndpoint(remote, row.remote, words, row.remote_port))
      continue;
    row.state = MibState(static_cast<unsigned>(std::strtoul(state.c_str(), nullptr, 16)));
    bool listening = row.state == MIB_TCP_STATE_LISTEN;
    if ((table_class == TCP_TABLE_OWNER_PID_LISTENER && !listening) ||
        (table_class == TCP_TABLE_OWNER_PID_CONNECTIONS && listening))
      continue;
    rows.push_back(row);
  }
  return rows;
}

bool AllDigits(const char* text) { return *text && std::strspn(text, "0123456789") == std::strlen(text); }

// Fills in each row's owner from the descriptors of the processes this user
// may look into; stops once every socket is found.
void FindOwners(std::vector<Row>& rows) {
  std::map<unsigned long long, std::vector<Row*>> by_inode;
  for (Row& row : rows)
    if (row.inode != 0) by_inode[row.inode].push_back(&row);
  std::size_t left = by_inode.size();
  DIR* processes = left ? ::opendir("/proc") : nullptr;
  if (!processes) return;
  while (left > 0) {
    dirent* process = ::readdir(processes);
    if (!process) break;
    if (!AllDigits(process->d_name)) continue;
    std::string fd_folder = std::string("/proc/") + process->d_name + "/fd";
    DIR* descriptors = ::opendir(fd_folder.c_str());
    if (!descriptors) continue;  // another user's process, or ended
    DWORD pid = static_cast<DWORD>(std::strtoul(process->d_name, nullptr, 10));
    while (dirent* fd = ::readdir(descriptors)) {
      if (!AllDigits(fd->d_name)) continue;
      char target[64];
      ssize_t length = ::readlink((fd_folder + "/" + fd->d_name).c_str(), target, sizeof target - 1);
      if (length <= 9 || std::strncmp(target, "socket:[", 8) != 0) continue;
      target[length] = 0;
      auto found = by_inode.find(std::strtoull(target + 8, nullptr, 10));
      if (found == by_inode.end() || found->second.front()->owner != 0) continue;
      for (Row* row : found->second) row->owner = pid;
      --left;
    }
    ::closedir(descriptors);
  }
  ::closedir(processes);
}

template <typename TableRow>
DWORD Fill(const std::vector<Row>& rows, void* table, TableRow (*convert)(const Row&)) {
  DWORD count = static_cast<DWORD>(rows.size());
  std::memcpy(table, &count, sizeof count);
  auto* out = reinterpret_cast<TableRow*>(static_cast<BYTE*>(table) + sizeof(DWORD));
  for (std::size_t i = 0; i < rows.size(); ++i) out[i] = convert(rows[i]);
  return NO_ERROR;
}

MIB_TCPROW_OWNER_PID RowOf4(const Row& row) {
  MIB_TCPROW_OWNER_PID out{};
  out.dwState = row.state;
  std::memcpy(&out.dwLocalAddr, row.local, 4);
  out.dwLocalPort = row.local_port;
  std::memcpy(&out.dwRemoteAddr, row.remote, 4);
  out.dwRemotePort = row.remote_port;
  out.dwOwningPid = row.owner;
  return out;
}

MIB_TCP6ROW_OWNER_PID RowOf6(const Row& row) {
  MIB_TCP6ROW_OWNER_PID out{};
  std::memcpy(out.ucLocalAddr, row.local, 16);
  out.dwLocalPort = row.local_port;
  std::memcpy(out.ucRemoteAddr, row.remote, 16);
  out.dwRemotePort = row.remote_port;
  out.dwState = row.state;
  out.dwOwningPid = row.owner;
  return out;
}

}  // namespace

DWORD GetExtendedTcpTable(void* table, DWORD* size, BOOL order, ULONG family, TCP_TABLE_CLASS table_class,
                          ULONG /*reserved*/) {
  if (!size) return ERROR_INVALID_PARAMETER;
  const bool v6 = family == 23 || family == kHostInet6;
  if ((!v6 && family != 2) || table_class < TCP_TABLE_OWNER_PID_LISTENER ||
      table_class > TCP_TABLE_OWNER_PID_ALL)
    return ERROR_INVALID_PARAMETER;
  std::vector<Row> rows = ReadRows(v6 ? "/proc/net/tcp6" : "/proc/net/tcp", v6 ? 4 : 1, table_class);
  if (order) {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      int local = std::memcmp(a.local, b.local, 16);
      if (local != 0) return local < 0;
      if (a.local_port != b.local_port) return PortInNetworkOrder(a.local_port) < PortInNetworkOrder(b.local_port);
      int remote = std::memcmp(a.remote, b.remote, 16);
      if (remote != 0) return remote < 0;
      return PortInNetworkOrder(a.remote_port) < PortInNetworkOrder(b.remote_port);
    });
  }
  const std::size_t row_size = v6 ? sizeof(MIB_TCP6ROW_OWNER_PID) : sizeof(MIB_TCPROW_OWNER_PID);
  const DWORD needed = static_cast<DWORD>(sizeof(DWORD) + std::max<std::size_t>(rows.size(), 1) * row_size);
  if (!table || *size < needed) {
    *size = needed;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  // Only a table that is filled needs the owners (the costly part).
  FindOwners(rows);
  return v6 ? Fill(rows, table, RowOf6) : Fill(rows, table, RowOf4);
}
