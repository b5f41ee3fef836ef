// The window system behind kit windows. The GTK backend (drawing, input,
// native children) plugs in here; without it every window is a model that
// tests drive through window messages.
#pragma once

#include <memory>
#include <string>

#include "platform/os/win_types.h"
#include "platform/ui/core/ui_types.h"

namespace ui {

class Control;
class Window;

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual void Show(bool show, bool activate) = 0;
  virtual void SetMinimized(bool minimized) = 0;
  // The window's rectangle in screen coordinates.
  virtual void SetRect(const UiRect& rect) = 0;
  virtual void SetTitle(const std::u16string& title) = 0;
  virtual void SetStyles(DWORD style, DWORD ex_style) = 0;
  // A part of the client area to draw again.
  virtual void Invalidate(const UiRect& rect) = 0;
  virtual void Destroy() = 0;
  // The keyboard focus moved to `focus` (null: no control has it); a backend
  // that edits text natively places its editor here.
  virtual void FocusChanged(Control* /*focus*/) {}
  // A key message on its way to the focused control: true when the native
  // editor takes it instead of the control's model.
  virtual bool TakesKey(Control* /*focus*/, UINT /*msg*/, WPARAM /*key*/) { return false; }
  // The window became the foreground window.
  virtual void Raise() {}
  // The window comes to the front (with the windows it owns above it)
  // without taking the activation: a disabled window passing its activation
  // on to its modal window.
  virtual void RaiseWithoutActivation() {}
  // The window was enabled or disabled (EnableWindow): a disabled window
  // shows no tooltip and passes no input to its native children.
  virtual void EnabledChanged(bool /*enabled*/) {}
  // The window's icon (WM_SETICON): the big one when set, else the small one.
  virtual void SetIcon(HICON /*icon*/) {}
  // Pop-ups (menus): every pointer press comes to this window, also outside it.
  virtual void GrabPointer(bool /*grab*/) {}
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  virtual std::unique_ptr<WindowBackend> CreateBackend(Window* window) = 0;
  // The work area of the monitor holding the point (the primary one when
  // none does).
  virtual UiRect WorkArea(const CPoint& point) = 0;
  virtual CPoint CursorPos() = 0;
  // The display's resolution in dots per inch (96 at 100 %).
  virtual int Dpi() = 0;
};

// The installed window system; a display-less one when none was installed.
WindowSystem* GetWindowSystem();
void SetWindowSystem(WindowSystem* system);

}  // namespace ui
