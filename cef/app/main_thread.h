// The program's two framework threads: MainThread, the process's own thread,
// which becomes the UI thread (kUiThreadId) and owns every window, and
// MiscThread, the background thread (kMiscThreadId) the main window posts its
// work to.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/base/framework_thread.h"

class MiscThread : public nbase::FrameworkThread {
 public:
  MiscThread() : nbase::FrameworkThread("Global Misc Thread") {}
  ~MiscThread() override;

 private:
  void Init() override;
  void Cleanup() override;
};

class MainThread : public nbase::FrameworkThread {
 public:
  explicit MainThread(std::u16string command_text);
  ~MainThread() override;

 private:
  void Init() override;
  void Cleanup() override;
  bool OpenSkinArchive();
  void CreateMainWindow();

  std::unique_ptr<MiscThread> misc_thread_;
  std::u16string command_text_;
};
