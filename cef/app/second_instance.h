// A start while another instance runs: the running window gets its request.
#pragma once

#include <string>

#include "platform/os/win_types.h"

// Gives the window its taskbar button back, restores and raises it, and hands
// the request over: a download through "UrlSharedMemory", an engine notice
// through "GidSharedMemory", anything else as UM_OPEN_PAGE.
void HandOverToRunningInstance(HWND window, const std::u16string& request);
