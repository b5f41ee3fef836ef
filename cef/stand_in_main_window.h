// The program's main window until the catalogue window takes its place: a
// top-level window of class "Orlenmark" and caption "岚柏软件管家" that other
// starts find and hand their requests to. It writes what it receives to the
// log ("main window: ..." lines), and WM_CLOSE ends the program.
#pragma once

#include <memory>
#include <string>

#include "platform/os/win_types.h"

class StandInMainWindow {
 public:
  explicit StandInMainWindow(std::u16string command_text);
  ~StandInMainWindow();
  StandInMainWindow(const StandInMainWindow&) = delete;
  StandInMainWindow& operator=(const StandInMainWindow&) = delete;

  // Registers the window; null when that failed.
  HWND Create(const std::u16string& caption);
  void Destroy();
  HWND GetHWND() const { return hwnd_; }

 private:
  class Host;
  std::u16string command_text_;
  std::shared_ptr<Host> host_;
  HWND hwnd_ = nullptr;
};
