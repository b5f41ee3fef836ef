// A system tray on the test display, as a desktop's panel has one: the owner
// of the display's tray selection, for as long as the object lives. Programs
// then see a tray and put their icons there; the icons are not drawn (nobody
// embeds them), which is all the roads need.
#pragma once

namespace e2e {

class DesktopTray {
 public:
  DesktopTray();
  ~DesktopTray();
  DesktopTray(const DesktopTray&) = delete;
  DesktopTray& operator=(const DesktopTray&) = delete;

  bool running() const { return display_ != nullptr; }

 private:
  void* display_ = nullptr;  // the X connection that holds the selection
};

}  // namespace e2e
