#include "platform/ui/window/window_impl_base.h"

#include "platform/log/log.h"
#include "platform/ui/control/box.h"
#include "platform/ui/core/layout_builder.h"
#include "platform/ui/core/values.h"
#include "platform/ui/nim_comp/windows_manager.h"
#include "platform/ui/resource/xml_document.h"

namespace ui {

WindowImplBase::WindowImplBase() = default;

WindowImplBase::~WindowImplBase() { Unregister(); }

std::u16string WindowClassNameOf(Window* window) {
  auto* impl = dynamic_cast<WindowImplBase*>(window);
  return impl ? impl->GetWindowClassName() : std::u16string();
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  BOOL handled = TRUE;
  LRESULT result = 0;
  switch (uMsg) {
    case WM_CREATE:
      result = OnCreate(uMsg, wParam, lParam, handled);
      break;
    case WM_CLOSE:
      close_code_ = static_cast<UINT>(wParam);
      handled = FALSE;
      result = OnClose(uMsg, wParam, lParam, handled);
      if (!handled) DestroyNow();
      return result;
    case WM_DESTROY:
      result = OnDestroy(uMsg, wParam, lParam, handled);
      break;
    case WM_NCACTIVATE:
      result = OnNcActivate(uMsg, wParam, lParam, handled);
      break;
    case WM_NCHITTEST:
      result = OnNcHitTest(uMsg, wParam, lParam, handled);
      break;
    default:
      handled = FALSE;
      break;
  }
  if (handled) return result;
  bool filtered = false;
  result = MessageHandler(uMsg, wParam, lParam, filtered);
  if (filtered) return result;
  return Window::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowImplBase::MessageHandler(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = false;
  return 0;
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  std::u16string folder = GetSkinFolder();
  std::u16string file = GetSkinFile();
  std::u16string path = folder.empty() ? file : folder + u"/" + file;
  auto layout = GlobalManager::LoadLayout(path);
  if (!layout) {
    logkit::Error("window {}: cannot load its layout {}", U8(GetWindowClassName()), U8(path));
    return -1;
  }
  bool on_disk = false;
  std::u16string resolved = ResolveSkinPath(path, GlobalManager::GetThemePath(), &on_disk);
  std::u16string layout_folder = resolved.substr(0, resolved.find_last_of(u'/') + 1);
  Control* built = LayoutBuilder::Build(*layout, layout_folder,
                                        [this](const std::u16string& name) { return CreateControl(name); }, this);
  auto* root = dynamic_cast<Box*>(built);
  if (!root) {
    logkit::Error("window {}: the layout {} has no root box", U8(GetWindowClassName()), U8(path));
    delete built;
    return -1;
  }
  AttachRoot(root);
  RegisterInManager();
  HookStandardButtons();
  InitWindow();
  return 0;
}

void WindowImplBase::RegisterInManager() {
  if (registered_) return;
  registered_class_ = GetWindowClassName();
  registered_id_ = GetWindowId();
  registered_ = nim_comp::WindowsManager::GetInstance()->RegisterWindow(registered_class_, registered_id_, this);
}

void WindowImplBase::HookStandardButtons() {
  GetRoot()->AttachBubbledEvent(kEventClick, ToWeakCallback([this](EventArgs* args) {
    std::u16string name = args->pSender ? args->pSender->GetName() : std::u16string();
    if (name == u"closebtn") Close();
    else if (name == u"minbtn") Minimize();
    return true;
  }));
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  Unregister();
  return 0;
}

void WindowImplBase::Unregister() {
  if (!registered_) return;
  registered_ = false;
  nim_comp::WindowsManager::GetInstance()->UnRegisterWindow(registered_class_, registered_id_, this);
}

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  return wParam == 0 ? TRUE : FALSE;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  bHandled = TRUE;
  CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  point.x -= GetWindowRect().left;
  point.y -= GetWindowRect().top;
  UiRect client = GetClientRect();
  UiRect box = GetSizeBox();
  if ((GetStyle() & WS_THICKFRAME) && !box.IsZero()) {
    bool left = point.x < client.left + box.left, right = point.x >= client.right - box.right;
    bool top = point.y < client.top + box.top, bottom = point.y >= client.bottom - box.bottom;
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
  }
  // "caption" counts right and bottom from the opposite edges when they are
  // 0: "0,0,0,35" is the top 35 pixels across the whole width.
  UiRect caption = GetCaptionRect();
  UiRect area(client.left + caption.left, client.top + caption.top,
              caption.right > 0 ? client.right - caption.right : client.right,
              client.top + caption.bottom);
  if (!caption.IsZero() && area.IsPointIn(point)) {
    // Buttons and other controls in the caption stay clickable.
    Control* hit = FindControl(point);
    for (Control* c = hit; c; c = c->GetParent()) {
      if (c->IsMouseTarget()) return HTCLIENT;
    }
    return HTCAPTION;
  }
  return HTCLIENT;
}

void WindowImplBase::OnFinalMessage(HWND) { delete this; }

}  // namespace ui
