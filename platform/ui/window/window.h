// Kit windows: a handle, a control tree, focus and pointer routing, window
// messages, timers, visibility and placement.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/os/win_types.h"
#include "platform/ui/base/callback.h"
#include "platform/ui/base/message_loop.h"
#include "platform/ui/core/ui_types.h"
#include "platform/ui/window/backend.h"
#include "platform/ui/window/win_defs.h"

namespace ui {

class Box;
class Control;

class Window : public virtual nbase::SupportWeakCallback {
 public:
  Window();
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Makes the window (owner, caption, styles, per-pixel alpha, rectangle;
  // an empty rectangle takes the layout's size at 0,0), processes WM_CREATE
  // and answers the handle, or null when the window could not be made.
  HWND Create(HWND hwndParent, const char16_t* pstrName, DWORD dwStyle, DWORD dwExStyle,
              bool isLayeredWindow = true, const UiRect& rc = UiRect());
  HWND GetHWND() const { return hwnd_; }
  bool IsWindow() const;
  HWND GetOwner() const { return owner_; }
  // The window this one disabled by showing itself fake-modal (null when
  // none).
  HWND GetModalOwner() const { return modal_owner_; }

  void ShowWindow(bool bShow = true, bool bTakeFocus = true);
  void CenterWindow();
  void ShowModalFake(HWND hOwner);
  void Close(UINT nRet = 1);
  void ActiveWindow();
  // ShowWindow(hwnd, SW_...): whether the window was visible before.
  BOOL ShowCommand(int command);
  // SetForegroundWindow: activation and keyboard focus to this window.
  void ActivateNow();
  void Minimize();
  void Restore();
  bool IsWindowVisible() const { return visible_; }
  bool IsMinimized() const { return minimized_; }
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  Box* GetRoot() const { return root_; }
  Control* FindControl(const std::u16string& name) const;
  Control* FindControl(const CPoint& point) const;

  // Placement: screen coordinates of the whole window, shadow included.
  UiRect GetWindowRect() const { return window_rect_; }
  UiRect GetClientRect() const { return UiRect(0, 0, window_rect_.GetWidth(), window_rect_.GetHeight()); }
  void SetPos(const UiRect& rc, bool bNeedDpiScale, UINT uFlags, HWND hWndInsertAfter = nullptr,
              bool bContainShadow = false);
  void Resize(int cx, int cy, bool bContainShadow = false, bool bNeedDpiScale = true);
  UiRect GetShadowCorner() const { return shadow_attached_ ? shadow_corner_ : UiRect(); }
  bool IsShadowAttached() const { return shadow_attached_; }
  UiRect GetCaptionRect() const { return caption_rect_; }
  UiRect GetSizeBox() const { return size_box_; }
  UiSize GetRoundCorner() const { return round_corner_; }
  UiSize GetInitSize() const { return init_size_; }
  bool IsLayeredWindow() const { return layered_; }
  std::u16string GetTitle() const { return title_; }
  void SetTitle(const std::u16string& title);
  DWORD GetStyle() const { return style_; }
  DWORD GetExStyle() const { return ex_style_; }
  void SetStyles(DWORD style, DWORD ex_style);
  bool IsTopmost() const { return (ex_style_ & WS_EX_TOPMOST) != 0; }
  HICON GetIcon(int kind) const { return kind == ICON_BIG ? icon_big_ : icon_small_; }

  // Window messages. HandleMessage is the window's own processing; Dispatch
  // is how the kit delivers one (it also guards the window's lifetime).
  virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  LRESULT Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam);
  // Destroys the window now (as DestroyWindow does): owned windows first,
  // then WM_DESTROY, then the window leaves the registry and the handle dies.
  void DestroyNow();
  bool IsDestroying() const { return destroying_; }
  virtual void OnFinalMessage(HWND hWnd);
  // The class name the window registry and FindWindowW know it by.
  virtual std::u16string RegistryClassName() const { return std::u16string(); }

  // Timers: WM_TIMER with wParam = id every `ms` until killed.
  bool SetTimer(UINT_PTR id, UINT ms);
  bool KillTimer(UINT_PTR id);

  // Layout attributes of the <Window> element.
  virtual void SetWindowAttribute(const std::u16string& name, const std::u16string& value);
  // Makes `root` the window's tree (wrapped in a shadow box when a layout
  // shadow is attached), attaches and initialises every control.
  void AttachRoot(Box* root);
  void ArrangeRoot();

  // Focus, pointer and groups, for the controls.
  Control* GetFocusControl() const { return focus_; }
  // The control a left press went to, until the release (null otherwise).
  Control* GetCaptureControl() const { return capture_; }
  void SetFocusControl(Control* control);
  void OnControlAttached(Control* control);
  void OnControlDetached(Control* control);
  void OnControlHidden(Control* control);
  void Invalidate(const UiRect& rect);
  CPoint GetLastMousePos() const { return last_mouse_; }
  std::vector<Control*> GetOptionGroup(const std::u16string& group) const;
  void AddOptionGroupMember(const std::u16string& group, Control* control);
  void RemoveOptionGroupMember(const std::u16string& group, Control* control);
  WindowBackend* GetBackend() const { return backend_.get(); }

  // Every live kit window, oldest first; for the registry and broadcasts.
  static std::vector<Window*> AllWindows();
  static Window* FromHWND(HWND hwnd);

 protected:
  // The kit's processing of input and system messages.
  LRESULT DefaultProcessing(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
  void OnMouseMove(const CPoint& point);
  void OnMouseLeaveWindow();
  void OnButtonDown(const CPoint& point);
  void OnButtonUp(const CPoint& point);
  void OnDoubleClick(const CPoint& point);
  void OnWheel(const CPoint& point, int delta);
  void OnKey(UINT uMsg, WPARAM wParam, LPARAM lParam);
  Control* MouseTargetAt(const CPoint& point) const;
  void SendRaw(Control* control, int type, const CPoint& point, WPARAM wParam = 0, LPARAM lParam = 0);
  void SetRect(const UiRect& rect);
  void ReleaseTree();

  HWND hwnd_ = nullptr;
  HWND owner_ = nullptr;
  HWND modal_owner_ = nullptr;
  nbase::MessageLoop* loop_ = nullptr;
  std::unique_ptr<WindowBackend> backend_;
  Box* root_ = nullptr;
  Box* layout_root_ = nullptr;
  std::u16string title_;
  DWORD style_ = 0;
  DWORD ex_style_ = 0;
  bool layered_ = false;
  bool visible_ = false;
  bool minimized_ = false;
  bool enabled_ = true;
  bool destroying_ = false;
  bool destroyed_ = false;
  int dispatch_depth_ = 0;
  UiRect window_rect_;
  UiSize init_size_;
  UiRect caption_rect_;
  UiRect size_box_;
  UiSize round_corner_;
  UiSize min_info_;
  bool shadow_attached_ = false;
  UiRect shadow_corner_;
  HICON icon_small_ = nullptr;
  HICON icon_big_ = nullptr;

  Control* focus_ = nullptr;
  Control* capture_ = nullptr;
  std::vector<Control*> hover_;
  CPoint last_mouse_;
  std::map<std::u16string, std::vector<Control*>> groups_;
  struct Timer {
    uint64_t generation;
    UINT ms;
  };
  std::map<UINT_PTR, Timer> timers_;
  uint64_t timer_generation_ = 0;
};

}  // namespace ui
