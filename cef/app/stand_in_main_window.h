// The program's main window until the catalogue window takes its place: a
// kit window of class "Orlenmark" that other starts find (by class and
// caption) and hand their requests to. It writes what it receives to the log
// ("main window: ..." lines). Its destruction ends the program's UI loop.
// The kit owns it: it deletes itself after its last message.
#pragma once

#include <string>

#include "platform/ui/window/window_impl_base.h"

class StandInMainWindow : public ui::WindowImplBase {
 public:
  explicit StandInMainWindow(std::u16string command_text);

  std::u16string GetSkinFolder() override { return u"cef"; }
  std::u16string GetSkinFile() override { return u"stand_in_main.xml"; }
  std::u16string GetWindowClassName() const override;
  void InitWindow() override;
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) override;

 private:
  void OnSharedMemoryHandover(WPARAM kind);

  std::u16string command_text_;
};
