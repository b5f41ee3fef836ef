// The IP helper's TCP table with the owning process of each socket
// (GetExtendedTcpTable), in Linux form.
//
// The rows are the kernel's TCP sockets of this network namespace
// (/proc/net/tcp and /proc/net/tcp6). A socket's owning process is the
// process holding its descriptor, looked up among the processes whose
// descriptors this user may read; it is 0 when none of those holds it (a
// socket of another user's process, as Windows shows a socket whose owner it
// cannot name). Addresses and ports are in network byte order, as Windows
// gives them.
#pragma once

#include "platform/os/win_types.h"

#ifndef AF_INET
#define AF_INET 2
#endif
#ifndef AF_INET6
#define AF_INET6 23  // the Windows value; the host's (10) is taken too
#endif

enum TCP_TABLE_CLASS {
  TCP_TABLE_BASIC_LISTENER,
  TCP_TABLE_BASIC_CONNECTIONS,
  TCP_TABLE_BASIC_ALL,
  TCP_TABLE_OWNER_PID_LISTENER,
  TCP_TABLE_OWNER_PID_CONNECTIONS,
  TCP_TABLE_OWNER_PID_ALL,
  TCP_TABLE_OWNER_MODULE_LISTENER,
  TCP_TABLE_OWNER_MODULE_CONNECTIONS,
  TCP_TABLE_OWNER_MODULE_ALL,
};

// dwState values.
#define MIB_TCP_STATE_CLOSED 1
#define MIB_TCP_STATE_LISTEN 2
#define MIB_TCP_STATE_SYN_SENT 3
#define MIB_TCP_STATE_SYN_RCVD 4
#define MIB_TCP_STATE_ESTAB 5
#define MIB_TCP_STATE_FIN_WAIT1 6
#define MIB_TCP_STATE_FIN_WAIT2 7
#define MIB_TCP_STATE_CLOSE_WAIT 8
#define MIB_TCP_STATE_CLOSING 9
#define MIB_TCP_STATE_LAST_ACK 10
#define MIB_TCP_STATE_TIME_WAIT 11

struct MIB_TCPROW_OWNER_PID {
  DWORD dwState;
  DWORD dwLocalAddr;
  DWORD dwLocalPort;  // the port in network byte order in the low 16 bits
  DWORD dwRemoteAddr;
  DWORD dwRemotePort;
  DWORD dwOwningPid;
};
struct MIB_TCPTABLE_OWNER_PID {
  DWORD dwNumEntries;
  MIB_TCPROW_OWNER_PID table[1];
};

struct MIB_TCP6ROW_OWNER_PID {
  BYTE ucLocalAddr[16];
  DWORD dwLocalScopeId;
  DWORD dwLocalPort;
  BYTE ucRemoteAddr[16];
  DWORD dwRemoteScopeId;
  DWORD dwRemotePort;
  DWORD dwState;
  DWORD dwOwningPid;
};
struct MIB_TCP6TABLE_OWNER_PID {
  DWORD dwNumEntries;
  MIB_TCP6ROW_OWNER_PID table[1];
};

// `table_class`: the TCP_TABLE_OWNER_PID_ classes (the others, and a family
// other than AF_INET and AF_INET6, give ERROR_INVALID_PARAMETER). A null or short buffer gives ERROR_INSUFFICIENT_BUFFER
// with the size needed in *size; `order` sorts the rows by local address and
// port, then remote address and port.
DWORD GetExtendedTcpTable(void* table, DWORD* size, BOOL order, ULONG family, TCP_TABLE_CLASS table_class,
                          ULONG reserved);
