// The test process's own display (own_display.h), with a window manager on
// it when the test is run for a desktop that has one: CTest runs such suites
// twice (om_test_with_window_manager), once bare and once with
// OM_TEST_WINDOW_MANAGER set, since windows, focus and stacking behave
// differently under a window manager (own_window_manager.h).
#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/own_display.h"
#include "tests/support/own_window_manager.h"

namespace testsupport {

// The window manager the run asks for; empty for a bare display.
inline std::string WantedWindowManager() {
  const char* wanted = std::getenv("OM_TEST_WINDOW_MANAGER");
  return wanted ? wanted : "";
}

// The desktop's name in screenshot names: "bare" or "wm".
inline std::string DesktopName() { return WantedWindowManager().empty() ? "bare" : "wm"; }

// The own display, and on it the window manager when the run asks for one,
// for the rest of the process. False when either is missing.
inline bool UseOwnDesktop() {
  if (!UseOwnDisplay()) return false;
  if (WantedWindowManager().empty()) return true;
  static OwnWindowManager manager;
  return manager.running();
}

}  // namespace testsupport
