#include "platform/os/window_calls.h"

#include "platform/os/layer_log.h"
#include "platform/os/last_error.h"
#include "platform/os/text.h"
#include "platform/os/window_registry_internal.h"

namespace os {
namespace {

// Another process's window answers a description or a state request within
// these bounds, or counts as not answering.
constexpr DWORD kDescribeTimeoutMs = 2000;
constexpr DWORD kStateTimeoutMs = 5000;

bool Matches(const WindowInfo& info, LPCWSTR class_name, LPCWSTR caption) {
  return (!class_name || EqualsNoCase(info.class_name, class_name)) &&
         (!caption || info.caption == caption);
}

wire::Request RequestOf(wire::Kind kind) {
  wire::Request request;
  request.kind = kind;
  return request;
}

// A state request: to the host of a local window, else to the owning
// process within a bound. `failed` is what the call answers on failure.
LRESULT StateRequest(HWND window, const wire::Request& request, LRESULT failed) {
  if (auto local = LocalWindowOf(window)) return RunOnHost(*local->host, request);
  if (auto remote = RemoteWindowOf(window)) {
    RemoteAnswer answer;
    DWORD error = 0;
    if (CallRemoteWindow(*remote, request, true, kStateTimeoutMs, &answer, error))
      return answer.reply.result;
    os::layer_log::Warn("window request {} to another process failed: error {}",
                 static_cast<unsigned>(request.kind), error);
    SetLastError(error);
    return failed;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return failed;
}

}  // namespace

bool SendMessageWithin(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                       DWORD timeout_ms, LRESULT* result) {
  wire::Request request = RequestOf(wire::Kind::kSend);
  request.message = message;
  request.wparam = wparam;
  request.lparam = lparam;
  if (result) *result = 0;
  if (window == HWND_BROADCAST) {
    for (auto& local : LocalTopLevelWindows()) local.host->Deliver(message, wparam, lparam);
    for (auto& remote : OtherProcessesWindows()) {
      DWORD error = 0;
      CallRemoteWindow(remote, request, true, timeout_ms, nullptr, error);
    }
    if (result) *result = TRUE;
    return true;
  }
  if (auto local = LocalWindowOf(window)) {
    LRESULT answer = local->host->Deliver(message, wparam, lparam);
    if (result) *result = answer;
    return true;
  }
  if (auto remote = RemoteWindowOf(window)) {
    RemoteAnswer answer;
    DWORD error = 0;
    if (!CallRemoteWindow(*remote, request, true, timeout_ms, &answer, error)) {
      os::layer_log::Warn("message {} to another process's window failed: error {}", message, error);
      SetLastError(error);
      return false;
    }
    if (result) *result = answer.reply.result;
    return true;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

}  // namespace os

HWND FindWindowW(LPCWSTR class_name, LPCWSTR caption) {
  for (auto& local : os::LocalTopLevelWindows())
    if (os::Matches(local.info, class_name, caption)) return local.handle;
  auto request = os::RequestOf(os::wire::Kind::kDescribe);
  for (auto& remote : os::OtherProcessesWindows()) {
    os::RemoteAnswer answer;
    DWORD error = 0;
    if (!os::CallRemoteWindow(remote, request, true, os::kDescribeTimeoutMs, &answer, error))
      continue;
    os::WindowInfo info{answer.class_name, answer.caption, answer.reply.visible != 0, true};
    if (os::Matches(info, class_name, caption)) return os::ProxyOf(remote);
  }
  SetLastError(ERROR_SUCCESS);
  return nullptr;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto request = os::RequestOf(os::wire::Kind::kPost);
  request.message = message;
  request.wparam = wparam;
  request.lparam = lparam;
  if (window == HWND_BROADCAST) {
    for (auto& local : os::LocalTopLevelWindows()) local.host->Post(message, wparam, lparam);
    for (auto& remote : os::OtherProcessesWindows()) {
      DWORD error = 0;
      os::CallRemoteWindow(remote, request, false, 0, nullptr, error);
    }
    return TRUE;
  }
  if (auto local = os::LocalWindowOf(window)) {
    if (local->host->Post(message, wparam, lparam)) return TRUE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (auto remote = os::RemoteWindowOf(window)) {
    DWORD error = 0;
    if (os::CallRemoteWindow(*remote, request, false, 0, nullptr, error)) return TRUE;
    os::layer_log::Warn("post of message {} to another process's window failed: error {}", message,
                 error);
    SetLastError(error);
    return FALSE;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  os::SendMessageWithin(window, message, wparam, lparam, INFINITE, &result);
  return result;
}

BOOL IsWindow(HWND window) {
  if (os::LocalWindowOf(window)) return TRUE;
  if (auto remote = os::RemoteWindowOf(window)) {
    DWORD error = 0;
    auto request = os::RequestOf(os::wire::Kind::kDescribe);
    return os::CallRemoteWindow(*remote, request, true, os::kDescribeTimeoutMs, nullptr, error);
  }
  return FALSE;
}

LONG GetWindowLongW(HWND window, int index) {
  auto request = os::RequestOf(os::wire::Kind::kGetLong);
  request.number = index;
  return static_cast<LONG>(os::StateRequest(window, request, 0));
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
  auto request = os::RequestOf(os::wire::Kind::kSetLong);
  request.number = index;
  request.lparam = value;
  return static_cast<LONG>(os::StateRequest(window, request, 0));
}

BOOL ShowWindow(HWND window, int command) {
  auto request = os::RequestOf(os::wire::Kind::kShow);
  request.number = command;
  return static_cast<BOOL>(os::StateRequest(window, request, FALSE));
}

BOOL SetForegroundWindow(HWND window) {
  return static_cast<BOOL>(
      os::StateRequest(window, os::RequestOf(os::wire::Kind::kForeground), FALSE));
}

BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  auto request = os::RequestOf(os::wire::Kind::kSetPos);
  request.number = static_cast<std::int32_t>(flags);
  request.x = x;
  request.y = y;
  request.cx = cx;
  request.cy = cy;
  request.insert_after = os::RefOf(insert_after);
  return static_cast<BOOL>(os::StateRequest(window, request, FALSE));
}
