// The user's hand on the program's windows: real pointer and key input on the
// test's display (xdotool), at places of the main window's layout, and what
// the display shows there.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "tests/e2e/program_run.h"
#include "tests/e2e/screen.h"
#include "tests/support/wait_until.h"

namespace e2e {

// Client points of the main window's controls (its layout is 1100 x 720;
// the title bar is 52 high, the left bar 150 wide with 46-high tabs from 62).
struct ClientPoint {
  int x;
  int y;
};
constexpr ClientPoint kCloseButton{1072, 26};
constexpr ClientPoint kMenuButton{992, 26};
constexpr ClientPoint kDownloadButton{956, 26};
constexpr ClientPoint kGameTab{75, 131};
constexpr ClientPoint kCleanTab{75, 361};
constexpr ClientPoint kCleanButton{560, 424};  // left of its text

struct Placement : WindowPlace {
  std::string id;
};

// The X windows of a kit window class (its WM_CLASS), the widest first found.
inline std::optional<Placement> FindXWindow(const std::string& class_name, int min_width = 1) {
  std::istringstream ids(CommandOutput("xdotool search --onlyvisible --classname '^" + class_name + "$' 2>/dev/null"));
  for (std::string id; std::getline(ids, id);) {
    Placement p;
    static_cast<WindowPlace&>(p) = PlaceOfWindow(id);
    p.id = id;
    if (p.width >= min_width) return p;
  }
  return std::nullopt;
}

inline std::optional<Placement> WaitForXWindow(const std::string& class_name, int min_width = 1) {
  std::optional<Placement> found;
  testsupport::WaitUntil([&] { return (found = FindXWindow(class_name, min_width)).has_value(); },
                         std::chrono::seconds(kPatienceSeconds));
  return found;
}

inline bool ClickAtScreen(int x, int y) {
  return std::system(("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1").c_str()) ==
         0;
}

// The pointer to a point of the screen, without a click.
inline bool MovePointerOnScreen(int x, int y) {
  return std::system(("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y)).c_str()) == 0;
}

// A left click at a client point of the main window.
inline bool ClickMainWindow(ClientPoint at) {
  MainWindowOnScreen main;
  if (!main.Find()) return false;
  main.Click(at.x, at.y);
  return true;
}

// Waits until the main window shows a blue button at the client point (a
// pane with its button drawn): most of a small square around it in the
// buttons' blue.
inline bool WaitForBlueAt(ClientPoint at) {
  return testsupport::WaitUntil([&] {
    MainWindowOnScreen main;
    return main.CountColour(at.x - 3, at.y - 3, 6, 6, Rgb{0x2E, 0x8D, 0xEE}, 40) >= 30;
  }, std::chrono::seconds(kPatienceSeconds));
}

// Alt+F4 to the main window, with the keyboard focus put there first.
inline bool PressAltF4OnMainWindow() {
  auto main = FindXWindow("Orlenmark", 1000);
  return main && std::system(("xdotool windowfocus --sync " + main->id + " key alt+F4").c_str()) == 0;
}

}  // namespace e2e
