// Shared pieces of the UI kit's tests: the test skin, a UI thread on the
// test's own thread, a configurable window and pointer helpers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/os/resources.h"
#include "platform/ui/base/framework_thread.h"
#include "platform/ui/control/box.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/core/global_manager.h"
#include "platform/ui/window/win_api.h"
#include "platform/ui/window/window_impl_base.h"
#include "tests/support/ui_thread.h"

namespace uitest {

constexpr int kUiThreadId = 0;
constexpr int kMiscThreadId = 1;

// Opens the zipped test skin from the test's resource and starts the kit, as
// the program's start-up does.
inline void StartKit(int scale = 100) {
  ui::DpiManager::GetInstance()->SetScale(scale);
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(131), u"THEME");
  ASSERT_TRUE(resource);
  const void* bytes = LockResource(LoadResource(nullptr, resource));
  ASSERT_TRUE(ui::GlobalManager::OpenResZip(bytes, SizeofResource(nullptr, resource), ""));
  ui::GlobalManager::Startup(u"skin\\", nullptr, u"themes\\default", u"lang\\zh_CN");
}

inline void StopKit() {
  ui::GlobalManager::Shutdown();
  ui::GlobalManager::CloseResZip();
  ui::DpiManager::GetInstance()->SetScale(100);
}

// Runs `body` as the UI thread (id 0) on the calling thread; the loop ends
// when the body returns. Inside, Pump serves the loop until a condition holds.
inline void RunOnUi(std::function<void()> body) { testsupport::RunOnUiThread(std::move(body)); }

inline bool Pump(const std::function<bool()>& done, int64_t timeout_ms = 5000) {
  return nbase::ThreadManager::CurrentThread()->message_loop()->RunUntil(done, timeout_ms);
}

// Serves the loop for a while (what is due by then runs).
inline void PumpFor(int64_t ms) {
  Pump([] { return false; }, ms);
}

class TestWindow : public ui::WindowImplBase {
 public:
  TestWindow(std::u16string folder, std::u16string file, std::u16string class_name = u"TestWindow",
             std::u16string id = u"")
      : folder_(std::move(folder)), file_(std::move(file)), class_name_(std::move(class_name)), id_(std::move(id)) {}
  ~TestWindow() override {
    if (on_deleted) on_deleted();
  }

  std::u16string GetSkinFolder() override { return folder_; }
  std::u16string GetSkinFile() override { return file_; }
  std::u16string GetWindowClassName() const override { return class_name_; }
  std::u16string GetWindowId() const override { return id_; }
  void InitWindow() override {
    if (on_init) on_init(this);
  }
  ui::Control* CreateControl(const std::u16string& name) override {
    return create_control ? create_control(name) : nullptr;
  }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (on_message) {
      bool handled = false;
      LRESULT result = on_message(msg, wParam, lParam, handled);
      if (handled) return result;
    }
    return ui::WindowImplBase::HandleMessage(msg, wParam, lParam);
  }
  LRESULT OnClose(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override {
    if (on_close) return on_close(handled);
    return ui::WindowImplBase::OnClose(msg, wParam, lParam, handled);
  }

  std::function<void(TestWindow*)> on_init;
  std::function<ui::Control*(const std::u16string&)> create_control;
  std::function<LRESULT(UINT, WPARAM, LPARAM, bool&)> on_message;
  std::function<LRESULT(BOOL&)> on_close;
  std::function<void()> on_deleted;

 private:
  std::u16string folder_, file_, class_name_, id_;
};

inline LPARAM CenterOf(ui::Control* control) {
  ui::UiRect r = control->GetPos();
  return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

inline void MoveTo(HWND hwnd, LPARAM point) { SendMessageW(hwnd, WM_MOUSEMOVE, 0, point); }

inline void ClickAt(HWND hwnd, LPARAM point) {
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, point);
  SendMessageW(hwnd, WM_LBUTTONDOWN, 0, point);
  SendMessageW(hwnd, WM_LBUTTONUP, 0, point);
}

inline void Click(ui::Window* window, ui::Control* control) { ClickAt(window->GetHWND(), CenterOf(control)); }

}  // namespace uitest
