// The up-to-date window: tells the user that no newer version exists and
// shows the display version. Its class is the updater's, so the "update" row
// finds either one.
#pragma once

#include <string>

#include "platform/ui/core/event.h"
#include "platform/ui/window/window_impl_base.h"

class FennickForm : public ui::WindowImplBase {
 public:
  explicit FennickForm(std::u16string display_version);

  std::u16string GetSkinFolder() override { return u"updater"; }
  std::u16string GetSkinFile() override { return u"updater_new.xml"; }
  std::u16string GetWindowClassName() const override;
  void InitWindow() override;

 private:
  bool OnClicked(ui::EventArgs* args);

  std::u16string display_version_;
};

// Creates the window owned by the main window, centred, and shows it as a
// fake-modal window (the main window is disabled until it closes).
FennickForm* ShowFennickForm(HWND main_window);
