// The base of the program's windows: skin folder and file, class name and
// id, InitWindow, the close, destroy and activation hooks.
#pragma once

#include <string>

#include "platform/ui/core/global_manager.h"
#include "platform/ui/window/window.h"

namespace ui {

class IUIMessageFilter {
 public:
  virtual ~IUIMessageFilter() = default;
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

class WindowImplBase : public Window, public IUIMessageFilter {
 public:
  WindowImplBase();
  ~WindowImplBase() override;

  virtual std::u16string GetSkinFolder() { return std::u16string(); }
  virtual std::u16string GetSkinFile() = 0;
  virtual std::u16string GetWindowClassName() const = 0;
  virtual std::u16string GetWindowId() const { return std::u16string(); }
  virtual void InitWindow() {}
  virtual Control* CreateControl(const std::u16string&) { return nullptr; }
  virtual UINT GetClassStyle() const { return 0; }
  virtual std::u16string GetSuperClassName() const { return std::u16string(); }
  virtual LONG GetStyle() { return static_cast<LONG>(Window::GetStyle()); }

  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnNcActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  void OnFinalMessage(HWND hWnd) override;
  std::u16string RegistryClassName() const override { return GetWindowClassName(); }

  // The close code of the last WM_CLOSE (Close's nRet).
  UINT GetCloseCode() const { return close_code_; }

 protected:
  // Enters the window in the windows manager under (class name, id); undone
  // when the window is destroyed.
  void RegisterInManager();

 private:
  void HookStandardButtons();
  void Unregister();

  bool registered_ = false;
  std::u16string registered_class_;
  std::u16string registered_id_;
  UINT close_code_ = 0;
};

// The class name of a kit window (empty for windows without one).
std::u16string WindowClassNameOf(Window* window);

}  // namespace ui
