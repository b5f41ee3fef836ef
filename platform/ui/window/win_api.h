// The Win32 window calls, acting on kit windows (and, through the OS layer's
// window registry, on other processes' windows).
#pragma once

#include "platform/os/win_types.h"
#include "platform/ui/window/win_defs.h"

// Declared by the OS layer (platform/os/window_calls.h) and routed by handle:
// PostMessageW, SendMessageW, FindWindowW, IsWindow, GetWindowLongW,
// SetWindowLongW, ShowWindow, SetForegroundWindow, SetWindowPos,
// RegisterWindowMessageW. The calls below act on kit windows of this process.

// Ends the calling framework thread's loop after the current task or message.
void PostQuitMessage(int exitCode);

BOOL DestroyWindow(HWND hwnd);
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, void* timerFunc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
HWND GetForegroundWindow();
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ScreenToClient(HWND hwnd, POINT* point);
BOOL ClientToScreen(HWND hwnd, POINT* point);
HWND GetParent(HWND hwnd);
