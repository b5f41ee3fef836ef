// The process-wide manager of the browser engine: runtime folder, start-up,
// settings, cookies, the live-browser count and the quit wait.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/cef/cef_app.h"
#include "platform/ui/base/callback.h"

class CefManager : public nbase::SupportWeakCallback {
 public:
  static CefManager* GetInstance();

  // Ends the process (exit code 0) after a message when the runtime folder
  // "cef" is missing.
  void AddCefDirToPath();
  // True: the program's process with the engine running. False: an engine
  // sub-process that has finished, or a failed start.
  bool Initialize(const std::u16string& app_data_dir, CefSettings& settings);
  void GetCefSettings(const std::u16string& app_data_dir, CefSettings& settings);
  void SetCookies(const std::vector<std::pair<std::u16string, std::u16string>>& cookies, const std::u16string& host);
  // Ends the UI loop once no browser is alive, re-checking every 500 ms; a
  // browser that never closes delays the end at most "engine_quit_wait_ms"
  // (10000), after which the loop ends anyway, logged.
  void PostQuitMessage(int exit_code);
  void Shutdown();

  // The live-browser count; read and written on the UI thread only.
  void AddBrowserCount() { ++browser_count_; }
  void SubBrowserCount() { --browser_count_; }
  int GetBrowserCount() const { return browser_count_; }

 private:
  CefManager() = default;
  void PostQuitWhenClosed(int exit_code, long long waited_ms);
  int browser_count_ = 0;
};
