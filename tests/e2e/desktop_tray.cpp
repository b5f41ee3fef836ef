#include "tests/e2e/desktop_tray.h"

// Xlib's macros (None, Bool, Status) clash with other headers: kept here.
#include <X11/Xlib.h>

#include <string>

namespace e2e {

DesktopTray::DesktopTray() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
  XSetSelectionOwner(display, XInternAtom(display, name.c_str(), False), owner, CurrentTime);
  XSync(display, False);
  display_ = display;
}

DesktopTray::~DesktopTray() {
  // The selection goes with the connection.
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

}  // namespace e2e
