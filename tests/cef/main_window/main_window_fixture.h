// The real main window for a test process: the program's skin from the
// source tree, the kit drawn in GTK windows, the real engine, and the local
// catalogue server with the demo site. One engine and one server per test
// process; each test makes its own window with the start text it needs.
#pragma once

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <json/json.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "browser/cef_manager.h"
#include "browser/native_view_host.h"
#include "browser/ui_tasks.h"
#include "cef/common/program_identity.h"
#include "cef/downloads/download_task_mgr.h"
#include "cef/downloads/icon_cache.h"
#include "cef/installed/install_ravuzuz.h"
#include "cef/main_window/cef_form.h"
#include "cef/main_window/hot_words_stop.h"
#include "foundation/jsoncppRead.h"
#include "foundation/serverApi.h"
#include "platform/os/module_file.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "platform/ui/base/framework_thread.h"
#include "platform/ui/control/box.h"
#include "platform/ui/control/button.h"
#include "platform/ui/core/global_manager.h"
#include "platform/ui/gtk/gtk_window_system.h"
#include "platform/ui/window/win_api.h"
#include "tests/browser/engine_fixture.h"
#include "tests/support/catalogue_server.h"
#include "tests/support/main_loop.h"
#include "tests/support/program_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "tests/support/wait_until.h"

namespace testsupport {

// MiscThread of the program: the main window posts its service start-up here.
class TestMiscThread : public nbase::FrameworkThread {
 public:
  TestMiscThread() : nbase::FrameworkThread("Global Misc Thread") {}
  ~TestMiscThread() override { Stop(); }

 private:
  void Init() override { nbase::ThreadManager::RegisterThread(kMiscThreadId); }
  void Cleanup() override { nbase::ThreadManager::UnregisterThread(); }
};

struct MainWindowWorld {
  std::unique_ptr<CatalogueServer> server;
  TempDir engine_data;
  // The world's program folder: the ini, data/, the icon cache and the
  // stand-ins' logs of its windows.
  TempDir program;
  std::unique_ptr<TestMiscThread> misc;
  bool engine = false;

  std::string Base() const { return server->base_url(); }
  std::u16string Page(const std::string& path) const { return os::Utf8ToUtf16(Base() + path); }
};

inline MainWindowWorld& MainWorld() {
  static auto* world = new MainWindowWorld();
  return *world;
}

// Ends the workers the main window starts, which write into the program
// folder and the prefix; each stop is bounded (the scanner's generously,
// since it must not be abandoned with a write still ahead of it). Downloads
// go first: a page can start one (a "?install" page), and its task thread
// runs the installer, reads the registry and rescans when it is done.
inline void StopProgramWorkers() {
  CDownLoadTaskMgr& downloads = CDownLoadTaskMgr::GetInstance();
  for (const SoftItemRecord& entry : downloads.CopyRunningList()) downloads.DeleteTask(entry.softid);
  if (!WaitUntil([&] { return downloads.ThreadCount() == 0; }))
    std::fprintf(stderr, "a download's task thread did not end\n");
  if (!CInstallRavuZuz::GetInstance()->Stop(30000)) std::fprintf(stderr, "the scanner's worker did not stop\n");
  ZuDownloadIconMgr::GetInstance().Stop();
  StopHotWordsForExit();
}

// Once per process: server, settings, engine. Then, on the UI thread, the kit.
inline bool StartMainWindowWorld() {
  MainWindowWorld& w = MainWorld();
  if (!w.server) {
    SetWebKitTestEnvironment();
    w.server = std::make_unique<CatalogueServer>();
    // The server must end with the test process: CTest waits for its output.
    std::atexit([] { MainWorld().server.reset(); });
    // The program leaves its workers running at its end, but here they would
    // write on into the world's program folder and prefix (a download's
    // installer, the scanner's localCache.dat, icons, the hot words' ini)
    // after the process's folders were removed, and so make them again.
    // Registered after the server's end, this runs before it: a transfer
    // under way ends on the stop, not on a lost server.
    std::atexit([] { StopProgramWorkers(); });
    if (!w.server->running()) return false;
    LayOutProgramFolder(w.program.path());
    os::OverrideSetting("program_dir", w.program.path());
    // The product ini is the world's, also when the signed API was made before.
    CServerApi::Get().SetProgramDir(os::ProgramFolder());
    os::OverrideSetting("engine_trusted_certificate", w.server->data_dir() + "/server.pem");
    // localhost is another origin under the same certificate.
    os::OverrideSetting("engine_trusted_hosts", std::string("127.0.0.1,localhost"));
    os::OverrideSetting("catalogue_origins", w.Base());
    // The channel cookie's domain must cover the local server's host.
    os::OverrideSetting("cookie_domain", std::string("127.0.0.1"));
    ServiceSettings services;
    services.api_base_url = w.Base();
    services.catalogue_base_url = w.Base();
    services.ca_file = os::Utf16ToUtf8(os::WindowsPath(w.server->ca_file()));
    services.public_key = w.server->public_key_pem();
    CServerApi::Get().SetServices(services);
    CefSettings settings;
    w.engine = CefManager::GetInstance()->Initialize(os::WindowsPath(w.engine_data.path()) + u"\\", settings);
    browser::SetUiQuitHandler([](int) {});
  }
  return w.engine;
}

inline bool StartKitWithProgramSkin() {
  if (!uigtk::InstallGtkWindowSystem()) return false;
  ui::GlobalManager::SetDiskResourceFolder(OM_SOURCE_DIR);
  ui::GlobalManager::Startup(u"skin\\", nullptr, u"themes\\default", u"lang\\zh_CN");
  browser::InstallKitViewHost();
  MainWorld().misc = std::make_unique<TestMiscThread>();
  MainWorld().misc->Start();
  return ui::GlobalManager::IsStarted();
}

inline void StopKitWithProgramSkin() {
  MainWorld().misc.reset();
  browser::NativeViewHost::Uninstall();
  ui::GlobalManager::Shutdown();
  uigtk::UninstallGtkWindowSystem();
}

// The catalogue pages the server was asked for, in order: (path, query, cookie).
struct PageVisit {
  std::string path;
  std::string query;
  std::string cookie;
};

inline std::vector<PageVisit> PageVisits() {
  std::vector<PageVisit> visits;
  for (const std::string& line : MainWorld().server->RecordLines()) {
    Json::Value record;
    if (!ReadJsoncpp(line, record) || record["service"].asString() != "page") continue;
    visits.push_back({record["path"].asString(), record["query"].asString(), record["cookie"].asString()});
  }
  return visits;
}

inline size_t CountVisits(const std::vector<PageVisit>& visits, const std::string& path, size_t from = 0) {
  size_t count = 0;
  for (size_t i = from; i < visits.size(); ++i)
    if (visits[i].path == path) ++count;
  return count;
}

// One main window, made as the program makes it, destroyed at the end.
class MainWindow {
 public:
  explicit MainWindow(const std::u16string& start_text) : form_(new CefForm(start_text)) {
    hwnd_ = form_->Create(nullptr, u"岚柏软件管家", 0x00CE0000, 0, false, ui::UiRect());
    form_->CenterWindow();
    form_->ShowWindow(true, true);
  }
  ~MainWindow() {
    if (hwnd_ && ::IsWindow(hwnd_)) DestroyWindow(hwnd_);
    // The browsers close asynchronously; the next window starts clean.
    RunLoopUntil([] { return CefManager::GetInstance()->GetBrowserCount() == 0; });
  }
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  CefForm* operator->() const { return form_; }
  CefForm* form() const { return form_; }
  HWND hwnd() const { return hwnd_; }

  WebKitWebView* View() const {
    return WEBKIT_WEB_VIEW(reinterpret_cast<GtkWidget*>(form_->browser_control()->GetWindowHandle()));
  }
  std::u16string Url() const {
    std::u16string url;
    form_->GetCurrentUrl(url);
    return url;
  }
  // Waits until the browser shows `url` and has finished loading it, and the
  // window has been told so: the browser's load reports reach the window as
  // UI tasks, and a click made before they ran would meet a window that
  // still thinks the previous page is loading.
  bool WaitForPage(const std::u16string& url) const {
    bool shown = RunLoopUntil([&] {
      ui::CefControlBase* control = form_->browser_control();
      if (!control || !control->GetBrowserHandler() || !control->GetBrowserHandler()->GetBrowser()) return false;
      return Url() == url && !webkit_web_view_is_loading(View());
    });
    if (!shown) return false;
    bool reports_ran = false;
    browser::PostUiTask([&reports_ran] { reports_ran = true; });
    return RunLoopUntil([&] { return reports_ran; });
  }
  // A left click at the centre of a control, through the window's input.
  void Click(const std::u16string& name) const {
    ui::Control* control = form_->FindControl(name);
    ASSERT_NE(control, nullptr) << os::Utf16ToUtf8(name);
    ui::UiRect rect = control->GetPos();
    LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    form_->Dispatch(WM_MOUSEMOVE, 0, point);
    form_->Dispatch(WM_LBUTTONDOWN, 1, point);
    form_->Dispatch(WM_LBUTTONUP, 0, point);
  }
  bool IsSelected(const std::u16string& option) const {
    auto* selectable = dynamic_cast<ui::Selectable*>(form_->FindControl(option));
    return selectable && selectable->IsSelected();
  }
  int MainTabPage() const {
    auto* tab = dynamic_cast<ui::TabBox*>(form_->FindControl(u"main_tab"));
    return tab ? tab->GetCurSel() : -1;
  }
  // Script in the page's main frame, its result as text.
  std::string Evaluate(const std::string& code) const {
    return EvaluateInView(form_->browser_control()->GetBrowserHandler()->GetBrowser(), code);
  }

 private:
  CefForm* form_;
  HWND hwnd_ = nullptr;
};

// Runs a test body on the kit's UI thread with the world started.
inline void RunMainWindowTest(const std::function<void()>& body) {
  ASSERT_TRUE(StartMainWindowWorld());
  RunOnUiThread([&] {
    ASSERT_TRUE(StartKitWithProgramSkin());
    body();
    StopKitWithProgramSkin();
  });
}

}  // namespace testsupport
