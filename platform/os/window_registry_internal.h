// The window registry's tables and sockets, shared by the Win32 window calls.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/window_host.h"
#include "platform/os/window_protocol.h"

namespace os {

struct LocalWindow {
  HWND handle = nullptr;
  std::shared_ptr<WindowHost> host;
  WindowInfo info;
};

struct RemoteWindow {
  std::uint32_t pid = 0;
  std::uint64_t nonce = 0;
  std::uint64_t serial = 0;
  std::string socket_path;
};

std::optional<LocalWindow> LocalWindowOf(HWND window);
std::optional<RemoteWindow> RemoteWindowOf(HWND window);
std::vector<LocalWindow> LocalTopLevelWindows();
// The top-level windows of other processes, as their socket files say.
std::vector<RemoteWindow> OtherProcessesWindows();
// Removes the socket files (and half-made ".new" ones) of processes that no
// longer exist, left by a process that was killed; the first window socket a
// process makes runs it. Answers how many were removed.
int ClearDeadWindowSockets();
// The proxy handle of another process's window (the same one every time).
HWND ProxyOf(const RemoteWindow& window);

wire::WindowRef RefOf(HWND window);
HWND HandleOf(const wire::WindowRef& ref);

// One request to another process's window. Without `wait` the request is
// queued and nothing is read back. With it, the reply is awaited for at most
// `timeout_ms`. False with the Windows error in `error`; a socket that nobody
// serves any more is removed.
struct RemoteAnswer {
  wire::Reply reply;
  std::u16string class_name;
  std::u16string caption;
};
bool CallRemoteWindow(const RemoteWindow& window, const wire::Request& request, bool wait,
                      DWORD timeout_ms, RemoteAnswer* answer, DWORD& error);

// What a host answers to a request (the service thread's and the local
// calls' common dispatch).
LRESULT RunOnHost(WindowHost& host, const wire::Request& request, bool from_other_process = false);

}  // namespace os
