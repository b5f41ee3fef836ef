// A PNG of a kit window as the user sees it, for tests.
#pragma once

#include <string>

#include "platform/os/win_types.h"

namespace uigtk {

// Draws what is due, then reads the window's pixels from the display (its
// own drawing when the display cannot give them). False, logged, on failure.
bool SaveWindowPng(HWND hwnd, const std::string& host_path);

}  // namespace uigtk
