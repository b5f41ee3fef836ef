// What a user sees of the running program and what a user does to it: the
// main window's place on the test display, pixels of the screen, clicks and
// typing through xdotool, screenshots saved for a look.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/support/wait_until.h"

namespace e2e {

// What a command prints (its standard output).
inline std::string CommandOutput(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    pclose(pipe);
  }
  return text;
}

// A colour as the screen shows it.
struct Rgb {
  int r, g, b;
};

// Where an X window is on the screen and its size.
struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
};
inline WindowPlace PlaceOfWindow(const std::string& id) {
  std::istringstream shell(CommandOutput("xdotool getwindowgeometry --shell " + id + " 2>/dev/null"));
  WindowPlace place;
  for (std::string line; std::getline(shell, line);) {
    if (line.rfind("X=", 0) == 0) place.x = std::atoi(line.c_str() + 2);
    if (line.rfind("Y=", 0) == 0) place.y = std::atoi(line.c_str() + 2);
    if (line.rfind("WIDTH=", 0) == 0) place.width = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT=", 0) == 0) place.height = std::atoi(line.c_str() + 7);
  }
  return place;
}

// The RGB bytes of a rectangle of the screen (its part on the screen), row by
// row; empty when the screen cannot be read. The whole screen is read and
// cut here: import's own -crop now and then gave another part of the screen
// just after a window appeared, its offset taken from that window's place.
inline std::string PixelsOnScreen(int x, int y, int w, int h) {
  std::string ppm = CommandOutput("import -window root -depth 8 ppm:- 2>/dev/null");
  int width = 0, height = 0, max_value = 0, header = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &max_value, &header) != 3 || max_value != 255)
    return {};
  std::size_t data = static_cast<std::size_t>(header) + 1;  // one blank after the header
  if (ppm.size() < data + static_cast<std::size_t>(width) * height * 3) return {};
  int left = std::max(x, 0), top = std::max(y, 0), right = std::min(x + w, width), bottom = std::min(y + h, height);
  std::string pixels;
  for (int row = top; row < bottom && left < right; ++row)
    pixels.append(ppm, data + (static_cast<std::size_t>(row) * width + left) * 3,
                  static_cast<std::size_t>(right - left) * 3);
  return pixels;
}

// Pixels of a rectangle of the screen that are within `tolerance` of
// `colour` in each channel.
inline int CountColourOnScreen(int x, int y, int w, int h, Rgb colour, int tolerance = 12) {
  std::string raw = PixelsOnScreen(x, y, w, h);
  int count = 0;
  for (std::size_t i = 0; i + 2 < raw.size(); i += 3) {
    int r = static_cast<unsigned char>(raw[i]), g = static_cast<unsigned char>(raw[i + 1]),
        b = static_cast<unsigned char>(raw[i + 2]);
    if (std::abs(r - colour.r) <= tolerance && std::abs(g - colour.g) <= tolerance &&
        std::abs(b - colour.b) <= tolerance)
      ++count;
  }
  return count;
}

// The main window's content area (its layout's 1100 x 720) on the screen,
// whatever shadow border the window has around it.
class MainWindowOnScreen {
 public:
  static constexpr int kWidth = 1100;
  static constexpr int kHeight = 720;

  // Finds the largest window of the program's class; false while there is
  // none.
  bool Find() {
    std::istringstream ids(CommandOutput("xdotool search --onlyvisible --classname '^Orlenmark$' 2>/dev/null"));
    int best = 0;
    for (std::string id; std::getline(ids, id);) {
      WindowPlace place = PlaceOfWindow(id);
      int w = place.width, h = place.height;
      if (w >= kWidth && h >= kHeight && w * h > best) {
        best = w * h;
        left_ = place.x + (w - kWidth) / 2;
        top_ = place.y + (h - kHeight) / 2;
      }
    }
    return best > 0;
  }

  // Pixels of a rectangle of the content area (x, y relative to it) that
  // are within `tolerance` of `colour` in each channel.
  // The window is looked for afresh: it moves after its first showing.
  int CountColour(int x, int y, int w, int h, Rgb colour, int tolerance = 12) {
    if (!Find()) return 0;
    return CountColourOnScreen(left_ + x, top_ + y, w, h, colour, tolerance);
  }

  // The RGB bytes of a rectangle of the content area, to compare one look
  // of it with another.
  std::string Pixels(int x, int y, int w, int h) {
    if (!Find()) return {};
    return PixelsOnScreen(left_ + x, top_ + y, w, h);
  }

  // A left click at a point of the content area, the pointer moved there
  // first as a hand would.
  void Click(int x, int y) {
    Find();
    std::string at = std::to_string(left_ + x) + " " + std::to_string(top_ + y);
    std::system(("xdotool mousemove " + at + " click 1").c_str());
  }

  // The pointer moved to a point of the content area, without a click.
  void MovePointer(int x, int y) {
    Find();
    std::system(("xdotool mousemove " + std::to_string(left_ + x) + " " + std::to_string(top_ + y)).c_str());
  }

  // Types text into whatever has the keyboard focus.
  static void Type(const std::string& text) {
    std::system(("xdotool type --delay 60 '" + text + "'").c_str());
  }
  static void Key(const std::string& key) { std::system(("xdotool key " + key).c_str()); }

  // The whole screen into `png`, for a look when a check fails.
  static void Screenshot(const std::string& png) { std::system(("import -window root " + png).c_str()); }

 private:
  int left_ = 0;
  int top_ = 0;
};

}  // namespace e2e
