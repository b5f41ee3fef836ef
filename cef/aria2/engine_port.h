// Who listens on a port of the loopback interface, from the system's TCP
// table: the engine's secret goes only to a port its own process holds.
#pragma once

#include <optional>

#include "platform/os/win_types.h"

namespace aria2 {

enum class PortHolder {
  kNobody,   // nothing listens where a call to 127.0.0.1:port would go
  kProcess,  // the process asked about alone listens there
  kOther,    // another process (or one whose owner cannot be named) does
};

// Who takes a connection to 127.0.0.1:`port`: listeners on 127.0.0.1, on
// every IPv4 address, and on every IPv6 address or the mapped 127.0.0.1 (a
// dual-stack socket takes IPv4 connections too).
PortHolder HolderOf127(int port, DWORD process_id);

// A listener on `port` anywhere on the loopback interface (127.0.0.1, ::1 or
// every address) that is not `process_id`'s: its owner (0 when it cannot be
// named), or nothing.
std::optional<DWORD> OtherListener(int port, DWORD process_id);

// A port of the dynamic range that no TCP socket of the machine uses now;
// 0 when none was found.
int UnusedPort();

}  // namespace aria2
