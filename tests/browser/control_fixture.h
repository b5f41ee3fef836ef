// Kit windows with browser controls on the real engine: the kit's UI thread on
// the test's thread, the kit drawn in GTK windows, a layout with two
// "CefControl" elements.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <string>

#include "browser/cef_control.h"
#include "browser/native_view_host.h"
#include "browser/ui_tasks.h"
#include "platform/ui/base/framework_thread.h"
#include "platform/ui/control/box.h"
#include "platform/ui/core/global_manager.h"
#include "platform/ui/gtk/gtk_window_system.h"
#include "platform/ui/window/win_api.h"
#include "platform/ui/window/window_impl_base.h"
#include "tests/browser/engine_fixture.h"
#include "tests/support/ui_thread.h"

namespace testsupport {

// Runs `body` as the kit's UI thread (id 0) on the calling thread.
inline void RunOnKitUi(std::function<void()> body) { RunOnUiThread(std::move(body)); }

// The main window's shape: two browser controls in its layout, the catalogue
// one loaded from InitWindow before its browser exists.
class BrowserWindow : public ui::WindowImplBase {
 public:
  std::u16string GetSkinFolder() override { return u"browser"; }
  std::u16string GetSkinFile() override { return u"main.xml"; }
  std::u16string GetWindowClassName() const override { return u"BrowserTestWindow"; }
  ui::Control* CreateControl(const std::u16string& class_name) override { return ui::CreateCefControl(class_name); }
  void InitWindow() override {
    control = dynamic_cast<ui::CefControlBase*>(FindControl(u"cef_control"));
    dev = dynamic_cast<ui::CefControlBase*>(FindControl(u"cef_control_dev"));
    if (on_init) on_init(this);
    if (dev) dev->SetVisible(false);
  }

  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_KEYDOWN || msg == WM_CHAR) ++keys;
    return ui::WindowImplBase::HandleMessage(msg, wParam, lParam);
  }

  ui::CefControlBase* control = nullptr;
  ui::CefControlBase* dev = nullptr;
  int keys = 0;  // key messages that reached the window
  std::function<void(BrowserWindow*)> on_init;
};

// What a control's callbacks saw.
struct Seen {
  int created = 0;
  int starts = 0;
  int ends = 0;
  std::vector<int> statuses;
  std::vector<std::string> downloads;
};

inline void Watch(ui::CefControlBase* control, std::shared_ptr<Seen> seen) {
  control->SetAfterCreatedCallback([seen](CefRefPtr<CefBrowser>) { ++seen->created; });
  control->SetLoadStartCallback([seen] { ++seen->starts; });
  control->SetLoadEndCallback([seen](int status) {
    ++seen->ends;
    seen->statuses.push_back(status);
  });
}

inline bool StartKitWithTestSkin() {
  UseOwnDisplay();  // before GTK opens one: the engine's processes inherit it
  if (!uigtk::InstallGtkWindowSystem()) return false;
  ui::GlobalManager::SetDiskResourceFolder(OM_SOURCE_DIR "/tests/browser/test_skin");
  ui::GlobalManager::Startup(u"skin\\", nullptr, u"themes\\default", u"lang\\zh_CN");
  browser::InstallKitViewHost();
  return ui::GlobalManager::IsStarted();
}

inline void StopKit() {
  browser::NativeViewHost::Uninstall();
  ui::GlobalManager::Shutdown();
  uigtk::UninstallGtkWindowSystem();
}

// The control's view and its script result.
inline std::string Evaluate(ui::CefControlBase* control, const std::string& code) {
  return EvaluateInView(control->GetBrowserHandler()->GetBrowser(), code);
}

inline GtkWidget* ViewOf(ui::CefControlBase* control) {
  return reinterpret_cast<GtkWidget*>(control->GetWindowHandle());
}

}  // namespace testsupport
