#include "platform/ui/window/window.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/log/log.h"
#include "platform/os/handles.h"
#include "platform/ui/base/framework_thread.h"
#include "platform/ui/control/box.h"
#include "platform/ui/control/list.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/core/values.h"
#include "platform/ui/window/win_api.h"
#include "platform/ui/window/window_registry.h"

namespace ui {
namespace {

std::atomic<HWND> foreground{nullptr};

bool IsDescendantOrSelf(Control* control, Control* ancestor) {
  for (Control* c = control; c; c = c->GetParent())
    if (c == ancestor) return true;
  return false;
}

bool IsInputMessage(UINT msg) {
  return (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL) || msg == WM_KEYDOWN || msg == WM_KEYUP ||
         msg == WM_CHAR || msg == WM_SYSKEYDOWN || msg == WM_CONTEXTMENU;
}

// The window that takes the activation meant for `window`. A window that a
// modal window disabled passes it on to the top of its modal chain, as
// Windows does; each window of the chain comes to the front on the way, so
// the chain ends up above its owner. A disabled window that no kit window
// holds (a native dialog is open over it, or the program disabled it) keeps
// it; its backend brings such a dialog forward.
Window* ModalTop(Window* window) {
  for (int depth = 0; window && !window->IsEnabled() && depth < 32; ++depth) {
    Window* modal = nullptr;
    for (Window* other : Window::AllWindows()) {
      // The newest modal window of the owner wins.
      if (other != window && other->GetModalOwner() == window->GetHWND() && other->IsWindowVisible() &&
          !other->IsDestroying())
        modal = other;
    }
    if (!modal) break;
    if (window->GetBackend()) window->GetBackend()->RaiseWithoutActivation();
    window = modal;
  }
  return window;
}

// Moves the activation (and the keyboard focus) from one kit window to
// another, with the messages Windows sends for it.
void ChangeForeground(Window* to) {
  to = ModalTop(to);
  HWND next = to ? to->GetHWND() : nullptr;
  HWND previous = foreground.exchange(next);
  if (to && to->GetBackend()) to->GetBackend()->Raise();
  if (previous == next) return;
  if (Window* old = Window::FromHWND(previous)) {
    old->Dispatch(WM_NCACTIVATE, FALSE, 0);
    if (Window::FromHWND(previous)) old->Dispatch(WM_KILLFOCUS, reinterpret_cast<WPARAM>(next), 0);
  }
  if (to && Window::FromHWND(next)) {
    to->Dispatch(WM_NCACTIVATE, TRUE, 0);
    if (Window::FromHWND(next)) to->Dispatch(WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  }
}

}  // namespace

HWND GetForegroundKitWindow() { return foreground.load(); }
// The window system took the activation away from every kit window.
void ClearForegroundKitWindow() { ChangeForeground(nullptr); }

Window::Window() = default;

Window::~Window() {
  if (hwnd_ && !destroyed_) {
    // Deleted while alive: no messages any more (the derived part is gone),
    // but the handle must not outlive the object.
    destroyed_ = true;
    WindowRegistry::Remove(hwnd_);
    if (foreground.load() == hwnd_) foreground = nullptr;
    ReleaseTree();
  }
}

HWND Window::Create(HWND hwndParent, const char16_t* pstrName, DWORD dwStyle, DWORD dwExStyle,
                    bool isLayeredWindow, const UiRect& rc) {
  if (hwnd_) {
    logkit::Warn("window {}: created twice", U8(title_));
    return hwnd_;
  }
  nbase::FrameworkThread* thread = nbase::ThreadManager::CurrentThread();
  loop_ = thread ? thread->message_loop() : nullptr;
  if (!loop_) {
    logkit::Error("window {}: windows are made on a framework thread with a loop",
                  pstrName ? U8(pstrName) : std::string());
    return nullptr;
  }
  title_ = pstrName ? pstrName : u"";
  style_ = dwStyle & ~static_cast<DWORD>(WS_VISIBLE);
  ex_style_ = dwExStyle;
  layered_ = isLayeredWindow;
  owner_ = Window::FromHWND(hwndParent) ? hwndParent : nullptr;
  hwnd_ = WindowRegistry::Add(this, loop_, RegistryClassName(), title_);
  if (!hwnd_) return nullptr;
  backend_ = GetWindowSystem()->CreateBackend(this);
  backend_->SetTitle(title_);
  backend_->SetStyles(style_, ex_style_);
  if (!rc.IsZero()) SetRect(rc);
  // InitWindow may destroy the window, and the object with it.
  auto alive = GetWeakFlag();
  LRESULT created = Dispatch(WM_CREATE, 0, 0);
  if (alive.expired() || destroyed_) return nullptr;
  if (created == -1) {
    logkit::Error("window {}: WM_CREATE failed", U8(title_));
    DestroyNow();
    return nullptr;
  }
  if (dwStyle & WS_VISIBLE) ShowWindow(true, true);
  return hwnd_;
}

bool Window::IsWindow() const { return hwnd_ && !destroyed_ && WindowRegistry::Contains(hwnd_); }

void Window::SetRect(const UiRect& rect) {
  window_rect_ = rect;
  if (backend_) backend_->SetRect(rect);
  ArrangeRoot();
}

void Window::ArrangeRoot() {
  if (root_ && !destroyed_) root_->SetPos(GetClientRect());
}

void Window::ShowWindow(bool bShow, bool bTakeFocus) {
  if (destroyed_ || !hwnd_) return;
  if (bShow && minimized_) {
    minimized_ = false;
    backend_->SetMinimized(false);
  }
  if (visible_ != bShow) {
    visible_ = bShow;
    backend_->Show(bShow, bShow && bTakeFocus);
    WindowRegistry::SetVisible(hwnd_, bShow);
    auto alive = GetWeakFlag();
    Dispatch(WM_SHOWWINDOW, bShow ? TRUE : FALSE, 0);
    if (alive.expired() || destroyed_) return;
  }
  if (visible_ && bTakeFocus && bShow) {
    ChangeForeground(this);
  } else if (!visible_ && foreground.load() == hwnd_) {
    Window* owner = FromHWND(owner_);
    ChangeForeground(owner && owner->IsWindowVisible() ? owner : nullptr);
  }
}

void Window::CenterWindow() {
  UiRect area;
  Window* owner = FromHWND(owner_);
  if (owner && owner->IsWindowVisible() && !owner->IsMinimized()) {
    area = owner->GetWindowRect();
  } else {
    area = GetWindowSystem()->WorkArea(CPoint(0, 0));
  }
  int w = window_rect_.GetWidth(), h = window_rect_.GetHeight();
  int x = area.left + (area.GetWidth() - w) / 2;
  int y = area.top + (area.GetHeight() - h) / 2;
  UiRect work = GetWindowSystem()->WorkArea(CPoint(x + w / 2, y + h / 2));
  x = std::max(work.left, std::min(x, work.right - w));
  y = std::max(work.top, std::min(y, work.bottom - h));
  SetRect(UiRect(x, y, x + w, y + h));
}

void Window::ShowModalFake(HWND hOwner) {
  Window* owner = FromHWND(hOwner);
  if (owner) {
    owner->SetEnabled(false);
    modal_owner_ = hOwner;
  }
  ShowWindow(true, true);
}

void Window::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!enabled) {
    // A disabled window sees no more input, so the pointer's marks go now:
    // no control stays hot or pushed under a modal window and after it
    // closes (the pointer is elsewhere by then).
    EventDispatchScope scope;
    Control* pressed = capture_;
    capture_ = nullptr;
    std::vector<Control*> left;
    left.swap(hover_);
    if (pressed && std::find(left.begin(), left.end(), pressed) == left.end()) left.push_back(pressed);
    for (Control* c : left)
      if (!c->IsRemoved() && c->GetWindow() == this) SendRaw(c, kEventMouseLeave, last_mouse_);
  }
  if (backend_ && !destroyed_) backend_->EnabledChanged(enabled);
}

void Window::Close(UINT nRet) {
  if (!hwnd_ || destroyed_) return;
  PostMessageW(hwnd_, WM_CLOSE, nRet, 0);
}

void Window::ActiveWindow() {
  if (destroyed_) return;
  if (minimized_) Restore();
  if (!visible_) ShowWindow(true, true);
  else ChangeForeground(this);
}

BOOL Window::ShowCommand(int command) {
  BOOL was_visible = visible_ ? TRUE : FALSE;
  switch (command) {
    case SW_HIDE:
      ShowWindow(false, false);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      Minimize();
      break;
    case SW_RESTORE:
      Restore();
      ShowWindow(true, true);
      break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
      ShowWindow(true, false);
      break;
    default:
      ShowWindow(true, true);
      break;
  }
  return was_visible;
}

void Window::ActivateNow() {
  if (!destroyed_) ChangeForeground(this);
}

void Window::Minimize() {
  if (destroyed_ || minimized_) return;
  minimized_ = true;
  backend_->SetMinimized(true);
  if (foreground.load() == hwnd_) ChangeForeground(nullptr);
}

void Window::Restore() {
  if (destroyed_) return;
  if (minimized_) {
    minimized_ = false;
    backend_->SetMinimized(false);
  }
  if (!visible_) ShowWindow(true, true);
}

void Window::SetTitle(const std::u16string& title) {
  title_ = title;
  if (backend_) backend_->SetTitle(title);
  if (hwnd_ && !destroyed_) WindowRegistry::SetCaption(hwnd_, title);
}

void Window::SetStyles(DWORD style, DWORD ex_style) {
  style_ = style & ~static_cast<DWORD>(WS_VISIBLE);
  ex_style_ = ex_style;
  if (backend_) backend_->SetStyles(style_, ex_style_);
}

Control* Window::FindControl(const std::u16string& name) const {
  if (!root_) return nullptr;
  if (root_->GetName() == name) return root_;
  return root_->FindSubControl(name);
}

Control* Window::FindControl(const CPoint& point) const { return root_ ? root_->FindControlAt(point) : nullptr; }

void Window::SetPos(const UiRect& rc, bool bNeedDpiScale, UINT uFlags, HWND hWndInsertAfter, bool bContainShadow) {
  if (destroyed_) return;
  UiRect rect = rc;
  if (bNeedDpiScale) DpiManager::GetInstance()->ScaleRect(rect);
  if (!bContainShadow) {
    UiRect shadow = GetShadowCorner();
    rect.left -= shadow.left;
    rect.top -= shadow.top;
    rect.right += shadow.right;
    rect.bottom += shadow.bottom;
  }
  UiRect next = window_rect_;
  if (!(uFlags & SWP_NOMOVE)) {
    int w = next.GetWidth(), h = next.GetHeight();
    next = UiRect(rect.left, rect.top, rect.left + w, rect.top + h);
  }
  if (!(uFlags & SWP_NOSIZE)) next.right = next.left + rect.GetWidth(), next.bottom = next.top + rect.GetHeight();
  if (!(uFlags & SWP_NOZORDER)) {
    if (hWndInsertAfter == HWND_TOPMOST) SetStyles(style_, ex_style_ | WS_EX_TOPMOST);
    else if (hWndInsertAfter == HWND_NOTOPMOST) SetStyles(style_, ex_style_ & ~static_cast<DWORD>(WS_EX_TOPMOST));
  }
  if (!(next == window_rect_)) SetRect(next);
  if (uFlags & SWP_SHOWWINDOW) ShowWindow(true, !(uFlags & SWP_NOACTIVATE));
  if (uFlags & SWP_HIDEWINDOW) ShowWindow(false, false);
}

void Window::Resize(int cx, int cy, bool bContainShadow, bool bNeedDpiScale) {
  if (bNeedDpiScale) {
    cx = DpiManager::GetInstance()->ScaleValue(cx);
    cy = DpiManager::GetInstance()->ScaleValue(cy);
  }
  if (!bContainShadow) {
    UiRect shadow = GetShadowCorner();
    cx += shadow.left + shadow.right;
    cy += shadow.top + shadow.bottom;
  }
  SetRect(UiRect(window_rect_.left, window_rect_.top, window_rect_.left + cx, window_rect_.top + cy));
}

LRESULT Window::Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (destroyed_) return 0;
  EventDispatchScope scope;
  ++dispatch_depth_;
  LRESULT result = HandleMessage(uMsg, wParam, lParam);
  if (--dispatch_depth_ == 0 && destroyed_) {
    // The window went during its own message; the object goes now that the
    // message has unwound.
    OnFinalMessage(hwnd_);
  }
  return result;
}

LRESULT Window::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  bool handled = false;
  LRESULT result = DefaultProcessing(uMsg, wParam, lParam, handled);
  if (!handled && uMsg == WM_CLOSE) DestroyNow();
  return result;
}

LRESULT Window::DefaultProcessing(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) {
  if (IsInputMessage(uMsg) && !enabled_) {
    handled = true;
    return 0;
  }
  CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  handled = true;
  switch (uMsg) {
    case WM_MOUSEMOVE:
      OnMouseMove(point);
      return 0;
    case WM_MOUSELEAVE:
      OnMouseLeaveWindow();
      return 0;
    case WM_LBUTTONDOWN:
      OnButtonDown(point);
      return 0;
    case WM_LBUTTONUP:
      OnButtonUp(point);
      return 0;
    case WM_LBUTTONDBLCLK:
      OnDoubleClick(point);
      return 0;
    case WM_MOUSEWHEEL:
      OnWheel(last_mouse_, GET_WHEEL_DELTA_WPARAM(wParam));
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      OnKey(uMsg, wParam, lParam);
      return 0;
    case WM_SYSCOMMAND:
      // The system close command (Alt+F4, the window manager's close)
      // becomes WM_CLOSE unless the window took it itself.
      if ((wParam & 0xFFF0) == SC_CLOSE) return HandleMessage(WM_CLOSE, 0, 0);
      handled = false;
      return 0;
    case WM_SETICON: {
      HICON old = wParam == ICON_BIG ? icon_big_ : icon_small_;
      (wParam == ICON_BIG ? icon_big_ : icon_small_) = reinterpret_cast<HICON>(lParam);
      if (backend_) backend_->SetIcon(icon_big_ ? icon_big_ : icon_small_);
      return reinterpret_cast<LRESULT>(old);
    }
    default:
      handled = false;
      return 0;
  }
}

Control* Window::MouseTargetAt(const CPoint& point) const {
  Control* hit = root_ ? root_->FindControlAt(point) : nullptr;
  while (hit && !hit->IsMouseTarget()) hit = hit->GetParent();
  return hit;
}

void Window::SendRaw(Control* control, int type, const CPoint& point, WPARAM wParam, LPARAM lParam) {
  EventArgs args;
  args.Type = static_cast<EventType>(type);
  args.pSender = control;
  args.ptMouse = point;
  args.wParam = wParam;
  args.lParam = lParam;
  args.dwTimestamp = GetTickCount();
  if (type == kEventChar) args.chKey = static_cast<char16_t>(wParam);
  control->HandleMessage(args);
}

void Window::OnMouseMove(const CPoint& point) {
  last_mouse_ = point;
  std::vector<Control*> chain;
  if (Control* target = MouseTargetAt(point)) {
    chain.push_back(target);
    // Rows see the pointer over any of their children.
    for (Box* box = target->GetParent(); box; box = box->GetParent())
      if (dynamic_cast<ListContainerElement*>(box)) chain.push_back(box);
  }
  std::vector<Control*> left, entered;
  for (Control* c : hover_)
    if (std::find(chain.begin(), chain.end(), c) == chain.end()) left.push_back(c);
  for (Control* c : chain)
    if (std::find(hover_.begin(), hover_.end(), c) == hover_.end()) entered.push_back(c);
  hover_ = chain;
  // Controls removed by an earlier callback leave hover_ through
  // OnControlDetached; only those still attached get later events.
  for (Control* c : left)
    if (!c->IsRemoved() && c->GetWindow() == this) SendRaw(c, kEventMouseLeave, point);
  for (Control* c : entered)
    if (std::find(hover_.begin(), hover_.end(), c) != hover_.end()) SendRaw(c, kEventMouseEnter, point);
  std::vector<Control*> current = hover_;
  for (Control* c : current)
    if (std::find(hover_.begin(), hover_.end(), c) != hover_.end()) SendRaw(c, kEventMouseMove, point);
  // A control that follows the pointer while pressed sees moves off it too.
  if (capture_ && capture_->TracksPointerWhilePressed() &&
      std::find(current.begin(), current.end(), capture_) == current.end())
    SendRaw(capture_, kEventMouseMove, point);
}

void Window::OnMouseLeaveWindow() {
  std::vector<Control*> left;
  left.swap(hover_);
  for (Control* c : left)
    if (!c->IsRemoved() && c->GetWindow() == this) SendRaw(c, kEventMouseLeave, last_mouse_);
}

void Window::OnButtonDown(const CPoint& point) {
  last_mouse_ = point;
  Control* hit = root_ ? root_->FindControlAt(point) : nullptr;
  for (Control* c = hit; c; c = c->GetParent()) {
    if (c->WantsFocusOnClick() && c->IsEnabled()) {
      SetFocusControl(c);
      break;
    }
  }
  capture_ = MouseTargetAt(point);
  if (capture_) SendRaw(capture_, kEventMouseButtonDown, point);
}

void Window::OnButtonUp(const CPoint& point) {
  last_mouse_ = point;
  Control* target = capture_;
  capture_ = nullptr;
  if (target) SendRaw(target, kEventMouseButtonUp, point);
}

void Window::OnDoubleClick(const CPoint& point) {
  last_mouse_ = point;
  if (Control* target = MouseTargetAt(point)) SendRaw(target, kEventMouseDoubleClick, point);
}

void Window::OnWheel(const CPoint& point, int delta) {
  Control* hit = root_ ? root_->FindControlAt(point) : nullptr;
  for (Control* c = hit; c; c = c->GetParent()) {
    if (auto* list = dynamic_cast<ListBox*>(c)) {
      list->ScrollBy(-delta * DpiManager::GetInstance()->ScaleValue(40) / WHEEL_DELTA);
      break;
    }
  }
  if (hit) SendRaw(hit, kEventMouseScrollWheel, point, static_cast<WPARAM>(delta));
}

void Window::OnKey(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (!focus_) return;
  if (backend_ && backend_->TakesKey(focus_, uMsg, wParam)) return;
  int type = uMsg == WM_KEYDOWN ? kEventKeyDown : uMsg == WM_KEYUP ? kEventKeyUp : kEventChar;
  SendRaw(focus_, type, last_mouse_, wParam, lParam);
}

void Window::SetFocusControl(Control* control) {
  Control* next = control && control->IsVisible() && control->IsEnabled() ? control : nullptr;
  if (next == focus_) return;
  EventDispatchScope scope;
  Control* old = focus_;
  focus_ = next;
  if (backend_) backend_->FocusChanged(next);
  if (old) SendRaw(old, kEventKillFocus, last_mouse_);
  if (next && focus_ == next) SendRaw(next, kEventSetFocus, last_mouse_);
}

void Window::OnControlAttached(Control*) {}

void Window::OnControlDetached(Control* control) {
  if (focus_ == control) {
    focus_ = nullptr;
    if (backend_) backend_->FocusChanged(nullptr);
  }
  if (capture_ == control) capture_ = nullptr;
  hover_.erase(std::remove(hover_.begin(), hover_.end(), control), hover_.end());
  for (auto& [name, members] : groups_) members.erase(std::remove(members.begin(), members.end(), control), members.end());
}

void Window::OnControlHidden(Control* control) {
  if (focus_ && IsDescendantOrSelf(focus_, control)) SetFocusControl(nullptr);
  if (capture_ && IsDescendantOrSelf(capture_, control)) capture_ = nullptr;
  hover_.erase(std::remove_if(hover_.begin(), hover_.end(),
                              [control](Control* c) { return IsDescendantOrSelf(c, control); }),
               hover_.end());
}

void Window::Invalidate(const UiRect& rect) {
  if (backend_ && !destroyed_) backend_->Invalidate(rect);
}

std::vector<Control*> Window::GetOptionGroup(const std::u16string& group) const {
  auto it = groups_.find(group);
  return it == groups_.end() ? std::vector<Control*>() : it->second;
}

void Window::AddOptionGroupMember(const std::u16string& group, Control* control) {
  auto& members = groups_[group];
  if (std::find(members.begin(), members.end(), control) == members.end()) members.push_back(control);
}

void Window::RemoveOptionGroupMember(const std::u16string& group, Control* control) {
  auto it = groups_.find(group);
  if (it == groups_.end()) return;
  it->second.erase(std::remove(it->second.begin(), it->second.end(), control), it->second.end());
}

void Window::SetWindowAttribute(const std::u16string& name, const std::u16string& value) {
  DpiManager* dpi = DpiManager::GetInstance();
  if (name == u"size") {
    if (auto size = ParseSize(value)) {
      init_size_ = *size;
      dpi->ScaleSize(init_size_);
    }
  } else if (name == u"caption") {
    if (auto rect = ParseRect(value)) {
      caption_rect_ = *rect;
      dpi->ScaleRect(caption_rect_);
    }
  } else if (name == u"sizebox") {
    if (auto rect = ParseRect(value)) {
      size_box_ = *rect;
      dpi->ScaleRect(size_box_);
    }
  } else if (name == u"mininfo") {
    if (auto size = ParseSize(value)) {
      min_info_ = *size;
      dpi->ScaleSize(min_info_);
    }
  } else if (name == u"roundcorner") {
    if (auto size = ParseSize(value)) {
      round_corner_ = *size;
      dpi->ScaleSize(round_corner_);
    }
  } else if (name == u"shadowattached") {
    shadow_attached_ = ParseBool(value);
  } else if (name == u"shadowcorner") {
    if (auto rect = ParseRect(value)) {
      shadow_corner_ = *rect;
      dpi->ScaleRect(shadow_corner_);
    }
  } else if (name == u"text") {
    if (title_.empty()) SetTitle(value);
  } else if (name == u"maxinfo" || name == u"alphafixcorner" || name == u"layered" || name == u"textid") {
    // Looks of the native window the backend may read later.
  } else {
    logkit::Warn("window {}: unknown attribute {}", U8(title_), U8(name));
  }
}

void Window::AttachRoot(Box* root) {
  if (!root) return;
  layout_root_ = root;
  if (shadow_attached_ && !shadow_corner_.IsZero()) {
    // The shadow lies in a frame of its own around the layout's root.
    Box* shadow = new Box();
    shadow->SetPadding(shadow_corner_, false);
    // Its estimate is the layout's with the margins around it.
    shadow->SetFixedWidth(DUI_LENGTH_AUTO, false, false);
    shadow->SetFixedHeight(DUI_LENGTH_AUTO, false);
    shadow->Add(root);
    root_ = shadow;
  } else {
    root_ = root;
  }
  root_->SetWindow(this, nullptr, true);
  if (window_rect_.IsRectEmpty()) {
    UiRect shadow = GetShadowCorner();
    SetRect(UiRect(0, 0, init_size_.cx + shadow.left + shadow.right, init_size_.cy + shadow.top + shadow.bottom));
  } else {
    ArrangeRoot();
  }
}

void Window::ReleaseTree() {
  Box* root = root_;
  root_ = nullptr;
  layout_root_ = nullptr;
  focus_ = nullptr;
  capture_ = nullptr;
  hover_.clear();
  groups_.clear();
  if (root) {
    root->MarkRemoved(true);
    root->SetWindow(nullptr, nullptr, false);
    DeleteControlSafely(root);
  }
}

void Window::DestroyNow() {
  if (destroying_ || !hwnd_) return;
  destroying_ = true;
  for (Window* window : AllWindows())
    if (window != this && window->owner_ == hwnd_) window->DestroyNow();
  ++dispatch_depth_;
  HandleMessage(WM_DESTROY, 0, 0);
  destroyed_ = true;
  WindowRegistry::Remove(hwnd_);
  timers_.clear();
  if (Window* owner = FromHWND(modal_owner_)) {
    owner->SetEnabled(true);
    if (foreground.load() == hwnd_ || foreground.load() == nullptr) ChangeForeground(owner);
  }
  if (foreground.load() == hwnd_) ChangeForeground(nullptr);
  ReleaseTree();
  if (backend_) backend_->Destroy();
  --dispatch_depth_;
  if (dispatch_depth_ == 0) OnFinalMessage(hwnd_);
}

void Window::OnFinalMessage(HWND) {}

bool Window::SetTimer(UINT_PTR id, UINT ms) {
  if (destroyed_ || !loop_) return false;
  uint64_t generation = ++timer_generation_;
  timers_[id] = Timer{generation, ms};
  HWND hwnd = hwnd_;
  // Each tick schedules the next before it is delivered, so a handler that
  // kills or resets the timer is seen at the next tick.
  auto tick = std::make_shared<std::function<void()>>();
  *tick = [hwnd, id, generation, ms, tick_ref = std::weak_ptr<std::function<void()>>(tick)]() {
    Window* window = FromHWND(hwnd);
    if (!window) return;
    auto it = window->timers_.find(id);
    if (it == window->timers_.end() || it->second.generation != generation) return;
    if (auto next = tick_ref.lock()) {
      window->loop_->PostDelayedTask([next] { (*next)(); }, nbase::TimeDelta::FromMilliseconds(ms));
    }
    window->Dispatch(WM_TIMER, id, 0);
  };
  return loop_->PostDelayedTask([tick] { (*tick)(); }, nbase::TimeDelta::FromMilliseconds(ms));
}

bool Window::KillTimer(UINT_PTR id) { return timers_.erase(id) > 0; }

std::vector<Window*> Window::AllWindows() { return WindowRegistry::All(); }

Window* Window::FromHWND(HWND hwnd) { return WindowRegistry::Find(hwnd); }

}  // namespace ui
