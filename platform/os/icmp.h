// ICMP echo (the IP helper's IcmpCreateFile, IcmpSendEcho, IcmpCloseHandle).
//
// Linux form: an ICMP datagram socket (the user's group must be inside
// net.ipv4.ping_group_range), else a raw ICMP socket (CAP_NET_RAW). When
// neither opens, IcmpCreateFile fails with ERROR_ACCESS_DENIED. The setting
// "icmp_sockets" = "none" makes it fail that way on purpose (tests).
#pragma once

#include "platform/os/win_types.h"

using IPAddr = ULONG;  // IPv4 address in network byte order

// The sockets call for dotted IPv4 text: the address in network byte order,
// INADDR_NONE (0xffffffff) when the text is not one.
extern "C" IPAddr inet_addr(const char* text) noexcept;

struct IP_OPTION_INFORMATION {
  BYTE Ttl;
  BYTE Tos;
  BYTE Flags;
  BYTE OptionsSize;
  BYTE* OptionsData;
};

struct ICMP_ECHO_REPLY {
  IPAddr Address;
  ULONG Status;
  ULONG RoundTripTime;
  WORD DataSize;
  WORD Reserved;
  void* Data;
  IP_OPTION_INFORMATION Options;
};

#define IP_SUCCESS 0
#define IP_REQ_TIMED_OUT 11010
#define IP_GENERAL_FAILURE 11050

HANDLE IcmpCreateFile();
BOOL IcmpCloseHandle(HANDLE handle);
// Sends one echo request and waits up to `timeout` ms for its reply. Returns
// the number of replies (1 or 0). The reply record is written as far as
// `reply_size` allows (the address, status and round-trip time need 12
// bytes); the echoed data is not copied into a buffer too small for it.
DWORD IcmpSendEcho(HANDLE handle, IPAddr destination, LPVOID request_data, WORD request_size,
                   IP_OPTION_INFORMATION* options, LPVOID reply_buffer, DWORD reply_size,
                   DWORD timeout);
