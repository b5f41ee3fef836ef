// How foundation workers post window messages. The UI kit owns the windows and
// installs the poster at start-up (SetWindowMessagePoster); until then, and in
// processes without windows, posting fails and is logged. Tests install their
// own poster to see what a worker posted.
#pragma once

#include <functional>

#include "platform/os/win_types.h"

// Message ids posted by foundation workers.
constexpr UINT UM_NETWORK_QUALITY = 1156;
constexpr UINT UM_FEEDBACK_SENT = 2024;

using WindowMessagePoster = std::function<BOOL(HWND, UINT, WPARAM, LPARAM)>;

void SetWindowMessagePoster(WindowMessagePoster poster);
// Posts through the installed poster; FALSE when none is installed or it
// refuses.
BOOL PostWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
