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
constexpr ClientPoint kCleanButton{625, 424};

inline std::string CommandOutput(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    pclose(pipe);
  }
  return text;
}

struct Placement {
  std::string id;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The X windows of a kit window class (its WM_CLASS), the widest first found.
inline std::optional<Placement> FindXWindow(const std::string& class_name, int min_width = 1) {
  std::istringstream ids(CommandOutput("xdotool search --onlyvisible --classname '^" + class_name + "$' 2>/dev/null"));
  for (std::string id; std::getline(ids, id);) {
    Placement p;
    p.id = id;
    std::istringstream shell(CommandOutput("xdotool getwindowgeometry --shell " + id + " 2>/dev/null"));
    for (std::string line; std::getline(shell, line);) {
      auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = line.substr(0, eq);
      int value = std::atoi(line.c_str() + eq + 1);
      if (key == "X") p.x = value;
      else if (key == "Y") p.y = value;
      else if (key == "WIDTH") p.width = value;
      else if (key == "HEIGHT") p.height = value;
    }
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

// A left click at a client point of the main window.
inline bool ClickMainWindow(ClientPoint at) {
  auto main = FindXWindow("Orlenmark", 1000);
  return main && ClickAtScreen(main->x + at.x, main->y + at.y);
}

// The colour at a screen point, as "r,g,b" in 0..255.
inline std::string ScreenColour(int x, int y) {
  std::string text = CommandOutput("import -window root -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                                   " -depth 8 txt:- 2>/dev/null");
  auto open = text.find("srgb(");
  if (open == std::string::npos) open = text.find("srgba(");
  if (open == std::string::npos) return {};
  open = text.find('(', open) + 1;
  std::string inside = text.substr(open, text.find(')', open) - open);
  // "r,g,b" or "r,g,b,a": keep three.
  int commas = 0;
  for (size_t i = 0; i < inside.size(); ++i)
    if (inside[i] == ',' && ++commas == 3) return inside.substr(0, i);
  return inside;
}

inline bool IsButtonBlue(const std::string& rgb) {
  int r = 0, g = 0, b = 0;
  return std::sscanf(rgb.c_str(), "%d,%d,%d", &r, &g, &b) == 3 && b > 180 && r < 120;
}

// Waits until the main window shows a blue button at the client point (a
// pane with its button drawn).
inline bool WaitForBlueAt(ClientPoint at) {
  return testsupport::WaitUntil([&] {
    auto main = FindXWindow("Orlenmark", 1000);
    return main && IsButtonBlue(ScreenColour(main->x + at.x, main->y + at.y));
  }, std::chrono::seconds(kPatienceSeconds));
}

// Alt+F4 to the main window, with the keyboard focus put there first.
inline bool PressAltF4OnMainWindow() {
  auto main = FindXWindow("Orlenmark", 1000);
  return main && std::system(("xdotool windowfocus --sync " + main->id + " key alt+F4").c_str()) == 0;
}

}  // namespace e2e
