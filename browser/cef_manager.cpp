/*
 * Sets up the browser engine for the process, starts it, gives it cookies and ends the UI loop
 * when the browsers are gone. AddCefDirToPath has to run before anything loads a library from the
 * runtime folder, and Initialize before SetCookies. At the end PostQuitMessage waits on the
 * live-browser count that AddBrowserCount and SubBrowserCount keep, and Shutdown belongs after
 * that wait.
 */
#include "browser/cef_manager.h"

#include <cstdlib>

#include "browser/client_app.h"
#include "browser/message_box.h"
#include "browser/ui_tasks.h"
#include "platform/cef/cef_cookie.h"
#include "platform/log/log.h"
#include "platform/os/dll_search.h"
#include "platform/os/environment.h"
#include "platform/os/files.h"
#include "platform/os/module_file.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"

namespace {

// The maker's cookie domain (with its leading dot), a setting.
std::u16string CookieDomain() { return os::Utf8ToUtf16(os::Setting("cookie_domain", ".orlenmark.com")); }

// With has_expires 0 this is a session cookie, which carries no expiry date; the path "/" makes it
// apply to the whole host.
CefCookie MakeCookie(const std::u16string& name, const std::u16string& value, const std::u16string& domain) {
  CefCookie cookie;
  CefString(&cookie.name) = name;
  CefString(&cookie.value) = value;
  CefString(&cookie.domain) = domain;
  CefString(&cookie.path) = std::u16string(u"/");
  cookie.secure = 0;
  cookie.httponly = 0;
  cookie.has_expires = 0;
  return cookie;
}

}  // namespace

CefManager* CefManager::GetInstance() {
  static CefManager manager;
  return &manager;
}

void CefManager::AddCefDirToPath() {
  std::u16string runtime = os::ProgramFolder() + u"cef";
  if (!os::IsFolder(runtime)) {
    logkit::Error("browser: the engine runtime folder {} is missing", os::Utf16ToUtf8(runtime));
    browser::ShowMessageBox(u"请解压Cef.rar压缩包", u"提示");
    std::exit(0);
  }
  // The runtime folder goes in front so that its files are found before others of the same name:
  // "C:\app\cef" and "C:\Windows" give "C:\app\cef;C:\Windows".
  std::u16string previous = os::WindowsEnvironmentVariable(u"path").value_or(u"");
  os::SetWindowsEnvironmentVariable(u"path", runtime + u";" + previous);
  // Adds the folder to the library search order ahead of the path folders, and takes the current
  // directory out of that order.
  SetDllDirectoryW(runtime.c_str());
  // ComSpec names the command interpreter, so this process and children that inherit its
  // environment find dummy_cmd.exe there.
  os::SetWindowsEnvironmentVariable(u"ComSpec", runtime + u"\\dummy_cmd.exe");
}

// The names are appended without a separator, so app_data_dir has to end in one: "D:\data\" gives
// "D:\data\CefLocalStorage". A folder that cannot be created is only logged, and the start goes
// on.
void CefManager::GetCefSettings(const std::u16string& app_data_dir, CefSettings& settings) {
  if (!os::IsFolder(app_data_dir) && !os::CreateFolderTree(app_data_dir))
    logkit::Warn("browser: cannot create the engine data folder {}", os::Utf16ToUtf8(app_data_dir));
  settings.no_sandbox = 1;
  CefString(&settings.cache_path) = app_data_dir + u"CefLocalStorage";
  CefString(&settings.log_file) = app_data_dir + u"cef.log";
  // The engine runs its own UI thread apart from the program's, so its callbacks arrive on another
  // thread and have to be posted over to touch the interface.
  settings.multi_threaded_message_loop = 1;
  settings.windowless_rendering_enabled = 0;
}

bool CefManager::Initialize(const std::u16string& app_data_dir, CefSettings& settings) {
  CefEnableHighDPISupport();
  CefMainArgs args(nullptr);
  CefRefPtr<ClientApp> app = new ClientApp();
  // Returns -1 at once in the program's own process. In a sub-process it blocks until that
  // process's work is done and returns its exit code, so the caller has to leave on false rather
  // than carry on starting up.
  if (CefExecuteProcess(args, app.get(), nullptr) >= 0) return false;
  GetCefSettings(app_data_dir, settings);
  bool started = CefInitialize(args, settings, app.get(), nullptr);
  if (!started) logkit::Error("browser: the engine did not start");
  return started;
}

// `host` is used both for the https address and as the cookie domain of the listed cookies; the
// last cookie takes the domain from the setting instead.
void CefManager::SetCookies(const std::vector<std::pair<std::u16string, std::u16string>>& cookies,
                            const std::u16string& host) {
  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  if (!manager) return;
  CefString url(u"https://" + host);
  for (const auto& [name, value] : cookies) manager->SetCookie(url, MakeCookie(name, value, host), nullptr);
  manager->SetCookie(url, MakeCookie(u"my_cookie_channel", u"Orlenmark", CookieDomain()), nullptr);
}

void CefManager::PostQuitMessage(int exit_code) { PostQuitWhenClosed(exit_code, 0); }

// waited_ms adds up the nominal delays and is not measured. With a bound of 10000 the count is
// checked at 0, 500 and so on up to 10000, where the loop is ended even if browsers remain.
void CefManager::PostQuitWhenClosed(int exit_code, long long waited_ms) {
  constexpr long long kRecheckMs = 500;
  if (browser_count_ != 0) {
    long long bound = os::SettingNumber("engine_quit_wait_ms", 10000);
    if (waited_ms < bound) {
      browser::PostDelayedUiTask(
          ToWeakCallback([this, exit_code, waited_ms] { PostQuitWhenClosed(exit_code, waited_ms + kRecheckMs); }),
          kRecheckMs);
      return;
    }
    logkit::Error("engine: {} browser(s) still open {} ms after the quit was asked; quitting anyway",
                  browser_count_, waited_ms);
  }
  // Posted as a task of its own even when no browser is left, so a caller on the UI thread
  // finishes its current work before the loop ends.
  browser::PostUiTask([exit_code] { browser::QuitUiLoop(exit_code); });
}

void CefManager::Shutdown() { CefShutdown(); }
