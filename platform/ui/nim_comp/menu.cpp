/*
 * Carries a pop-up menu from its layout path to its closing. Init stores the folder and file the
 * skin getters hand out, creates the window, sizes it from its content, places it at the anchor
 * and grabs the pointer. After that HandleMessage closes it on lost focus, Escape or an outside
 * press, and a row closes it after its click event. WM_DESTROY gives the grab back.
 */
#include "platform/ui/nim_comp/menu.h"

#include "platform/log/log.h"
#include "platform/ui/core/values.h"
#include "platform/ui/window/backend.h"

namespace nim_comp {

// The window is fetched before the event and tested after it, so a callback that already closed
// the menu causes no second Close.
void CMenuElementUI::Activate() {
  ui::EventDispatchScope scope;
  ui::Window* window = GetWindow();
  SendEvent(ui::kEventClick);
  if (window && window->IsWindow()) window->Close();
}

void CMenuElementUI::Paint(ui::IRenderContext* render, const ui::UiRect& rcPaint) {
  bool hot = state_ == ui::kControlStateHot || state_ == ui::kControlStatePushed;
  if (!hot || !GetStateImage(u"hotimage").empty()) {
    ui::ListContainerElement::Paint(render, rcPaint);
    return;
  }
  // The highlight is lent to the base painting and taken back, so the row's own colour survives
  // the hover.
  uint32_t saved = bk_color_;
  bk_color_ = 0xFFE8F0FE;
  ui::ListContainerElement::Paint(render, rcPaint);
  bk_color_ = saved;
}

CMenuWnd::CMenuWnd(HWND hOwner) : owner_hwnd_(hOwner) {}

void CMenuWnd::Init(const std::u16string& xmlPath, ui::CPoint anchor, PopupPosType pos) {
  std::u16string path = xmlPath;
  for (char16_t& c : path)
    if (c == u'\\') c = u'/';
  // "menus/main.xml" gives folder "menus" and file "main.xml"; without a slash the folder stays
  // empty.
  size_t slash = path.find_last_of(u'/');
  folder_ = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
  file_ = slash == std::u16string::npos ? path : path.substr(slash + 1);
  if (!Create(owner_hwnd_, u"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, true)) {
    logkit::Error("menu {}: cannot be made", ui::U8(xmlPath));
    return;
  }
  ui::UiRect work = ui::GetWindowSystem()->WorkArea(anchor);
  ui::UiSize size = GetRoot()->EstimateSize(ui::UiSize(work.GetWidth(), work.GetHeight()));
  if (size.cx <= 0 || size.cy <= 0) size = ui::UiSize(GetWindowRect().GetWidth(), GetWindowRect().GetHeight());
  int x = anchor.x, y = anchor.y;
  if (pos == PopupPosType::LeftBottom || pos == PopupPosType::LeftTop) x -= size.cx;
  if (pos == PopupPosType::RightTop || pos == PopupPosType::LeftTop) y -= size.cy;
  // With a work area from 0 to 1920, a 200 wide menu anchored at 1900 moves to 1720. The outer max
  // wins for a menu larger than the area, which keeps its left and top edges visible.
  x = std::max(work.left, std::min(x, work.right - size.cx));
  y = std::max(work.top, std::min(y, work.bottom - size.cy));
  SetPos(ui::UiRect(x, y, x + size.cx, y + size.cy), false, SWP_NOZORDER, nullptr, true);
  ShowWindow(true, true);
  // Presses outside the menu come here too, so that they close it.
  if (IsWindow() && GetBackend()) GetBackend()->GrabPointer(true);
}

LRESULT CMenuWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Losing activation or Escape closes the menu.
  if (uMsg == WM_KILLFOCUS || (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE)) {
    Close();
    return 0;
  }
  if (uMsg == WM_LBUTTONDOWN || uMsg == WM_RBUTTONDOWN) {
    if (!GetClientRect().IsPointIn(ui::CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))) {
      Close();
      return 0;
    }
  }
  if (uMsg == WM_DESTROY && GetBackend()) GetBackend()->GrabPointer(false);
  return ui::WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace nim_comp
