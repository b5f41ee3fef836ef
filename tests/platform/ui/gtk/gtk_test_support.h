// A kit on the GTK window system with the test skin from disk, xdotool
// input, screenshots and pixel reads.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/core/global_manager.h"
#include "platform/ui/gtk/gtk_window_system.h"
#include "platform/ui/gtk/screenshot.h"
#include "tests/platform/ui/gtk/screen_pixel.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/support/own_display.h"
#include "tests/support/own_home.h"

namespace gtktest {

extern "C" char** environ;

// Where a test process keeps its screenshots: a folder of its own, gone with
// the process unless a test failed (then kept and named).
inline std::string ShotFolder() { return testsupport::ProcessFolder("screenshots"); }
#define UI_GTK_SCREENSHOT_DIR (::gtktest::ShotFolder().c_str())

// Each test process gets an X server of its own (tests/support/own_display.h).
// Without Xvfb the display given stays in use.
inline bool HasDisplay() {
  testsupport::UseOwnDisplay();
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

class GtkKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(uigtk::InstallGtkWindowSystem());
    ui::DpiManager::GetInstance()->SetScale(100);
    ui::GlobalManager::SetDiskResourceFolder(UI_GTK_TEST_SKIN_ROOT);
    ui::GlobalManager::Startup(u"skin\\", nullptr, u"themes\\default", u"lang\\zh_CN");
  }
  void TearDown() override {
    if (!HasDisplay()) return;
    ui::GlobalManager::Shutdown();
    uigtk::UninstallGtkWindowSystem();
  }
};

// Runs xdotool with these arguments (no shell) and waits for it.
inline bool Xdotool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = "xdotool";
  argv.push_back(program.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  gint status = -1;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                    &error)) {
    ADD_FAILURE() << "xdotool: " << (error ? error->message : "cannot start");
    if (error) g_error_free(error);
    return false;
  }
  return g_spawn_check_wait_status(status, nullptr);
}

// The screen point at the centre of a control.
inline std::pair<int, int> ScreenCenter(ui::Window* window, ui::Control* control) {
  ui::UiRect w = window->GetWindowRect(), c = control->GetPos();
  return {w.left + (c.left + c.right) / 2, w.top + (c.top + c.bottom) / 2};
}

inline bool MoveMouse(int x, int y) { return Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}); }

inline void Settle(int ms = 150) {
  uigtk::FlushDrawing();
  uitest::PumpFor(ms);
  uigtk::FlushDrawing();
}

// A test window from the disk skin's "gtk" folder, shown at a screen
// rectangle and drawn.
inline uitest::TestWindow* OpenShown(const std::u16string& file, const char16_t* title, const ui::UiRect& rect) {
  auto* window = new uitest::TestWindow(u"gtk", file);
  EXPECT_NE(window->Create(nullptr, title, WS_POPUP, 0, true), nullptr);
  window->SetPos(rect, false, SWP_NOZORDER);
  window->ShowWindow(true, true);
  Settle(300);
  return window;
}

// Two 0xRRGGBB colours alike within `tolerance` per channel.
inline bool Near(uint32_t a, uint32_t b, int tolerance = 24) {
  for (int shift : {16, 8, 0}) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

// A window's picture, once what is due is drawn, saved as
// "<folder>/<name>.png" (the folder made); the path, for a look.
inline std::string SaveShot(HWND window, const std::string& folder, const std::string& name) {
  g_mkdir_with_parents(folder.c_str(), 0755);
  std::string path = folder + "/" + name + ".png";
  Settle(200);
  EXPECT_TRUE(uigtk::SaveWindowPng(window, path)) << path;
  return path;
}

// A screenshot in the process's screenshot folder, loaded back for its pixels.
class Shot {
 public:
  Shot(HWND hwnd, const std::string& name) {
    g_mkdir_with_parents(UI_GTK_SCREENSHOT_DIR, 0755);
    path_ = std::string(UI_GTK_SCREENSHOT_DIR) + "/" + name + ".png";
    EXPECT_TRUE(uigtk::SaveWindowPng(hwnd, path_)) << path_;
    pixbuf_ = gdk_pixbuf_new_from_file(path_.c_str(), nullptr);
    EXPECT_NE(pixbuf_, nullptr) << path_;
  }
  ~Shot() {
    if (pixbuf_) g_object_unref(pixbuf_);
  }
  // 0xRRGGBB at a client point.
  uint32_t At(int x, int y) const {
    if (!pixbuf_ || x < 0 || y < 0 || x >= gdk_pixbuf_get_width(pixbuf_) || y >= gdk_pixbuf_get_height(pixbuf_))
      return 0xDEADBEEF;
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf_) + y * gdk_pixbuf_get_rowstride(pixbuf_) +
                      x * gdk_pixbuf_get_n_channels(pixbuf_);
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  }
  uint32_t AtCenter(ui::Control* control) const {
    ui::UiRect r = control->GetPos();
    return At((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // Pixels inside `rect` darker than mid-grey (drawn text).
  int DarkPixels(const ui::UiRect& rect) const {
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
      for (int x = rect.left; x < rect.right; ++x) {
        uint32_t c = At(x, y);
        if (c != 0xDEADBEEF && ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 100) ++count;
      }
    return count;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  GdkPixbuf* pixbuf_ = nullptr;
};

}  // namespace gtktest
