/*
 * Shows a combo's list in a pop-up window of its own and gives the list back when that window goes
 * away. Open lends the list to a frame, measures its rows, picks a place below or above the combo,
 * and takes the pointer. Dismiss and WM_DESTROY both go through ReturnList, which empties the
 * frame before the window itself goes. The object is made with new and deletes itself in
 * OnFinalMessage, so a caller must not keep using the pointer after the pop-up closes.
 */
#include "platform/ui/control/combo_drop_down.h"

#include <algorithm>

#include "platform/log/log.h"
#include "platform/ui/control/list.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/core/values.h"
#include "platform/ui/window/backend.h"

namespace ui {

// The pop-up's root: a white, bordered frame that shows the combo's list
// without owning it (the list goes back to the combo when the pop-up closes).
class DropDownFrame : public Box {
 public:
  DropDownFrame() {
    SetBkColor(u"#FFFFFFFF");
    SetBorderColor(u"#FFB9BEC6");
    SetBorderSize(1);
    SetPadding(UiRect(1, 1, 1, 1), false);
  }
  ~DropDownFrame() override { Release(); }
  void Hold(ListBox* list) { Add(list); }
  // Detaches the list from window and parent by hand before forgetting it, so it outlives the
  // frame. A second call finds no items and does nothing.
  void Release() {
    for (Control* control : items_) control->SetWindow(nullptr, nullptr, false);
    items_.clear();
  }
};

namespace {

constexpr int kDefaultDropHeight = 240;

}  // namespace

ComboDropDown::ComboDropDown(Combo* combo, ListBox* list)
    : combo_(combo), combo_alive_(combo->GetWeakFlag()), list_(list) {}

ComboDropDown* ComboDropDown::Open(Combo* combo, ListBox* list, UiSize box_size) {
  Window* owner = combo->GetWindow();
  if (!owner || !owner->IsWindow()) return nullptr;
  auto* drop = new ComboDropDown(combo, list);
  if (!drop->Create(owner->GetHWND(), u"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, true,
                    UiRect(0, 0, 1, 1))) {
    logkit::Error("combo {}: the drop-down list cannot be made", U8(combo->GetName()));
    delete drop;
    return nullptr;
  }
  drop->frame_ = new DropDownFrame();
  drop->frame_->Hold(list);
  drop->AttachRoot(drop->frame_);

  UiRect face = combo->GetPos();
  UiRect window = owner->GetWindowRect();
  int width = box_size.cx > 0 ? box_size.cx : face.GetWidth();
  int limit = box_size.cy > 0 ? box_size.cy : DpiManager::GetInstance()->ScaleValue(kDefaultDropHeight);
  // The 2 is the frame's one pixel on each side: rows 50 high under a limit of 240 give a height
  // of 52.
  int rows = list->EstimateContent(UiSize(width - 2, limit)).cy;
  int height = std::max(1, std::min(limit, rows + 2));
  int x = window.left + face.left, below = window.top + face.bottom;
  UiRect work = GetWindowSystem()->WorkArea(CPoint(x, below));
  int y = below + height <= work.bottom ? below : window.top + face.top - height;
  // The left edge is applied last, so it wins when the pop-up is wider than the work area.
  x = std::max(work.left, std::min(x, work.right - width));
  y = std::max(work.top, y);
  drop->SetPos(UiRect(x, y, x + width, y + height), false, SWP_NOZORDER, nullptr, true);
  list->EnsureVisible(list->GetCurSel());
  drop->ShowWindow(true, false);
  if (drop->IsWindow() && drop->GetBackend()) drop->GetBackend()->GrabPointer(true);
  return drop;
}

// May run twice for one pop-up, from Dismiss and again from WM_DESTROY. The weak flag guards
// against a combo that is already gone.
void ComboDropDown::ReturnList() {
  if (frame_) frame_->Release();
  frame_ = nullptr;
  if (!combo_alive_.expired()) combo_->OnDropDownClosed(this);
}

void ComboDropDown::Dismiss() {
  ReturnList();
  if (IsWindow()) {
    ShowWindow(false, false);
    Close();
  }
}

LRESULT ComboDropDown::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // With the pointer grabbed, presses elsewhere arrive here too, with coordinates outside the
      // client area.
      if (!GetClientRect().IsPointIn(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))) {
        Dismiss();
        return 0;
      }
      break;
    case WM_DESTROY:
      if (GetBackend()) GetBackend()->GrabPointer(false);
      ReturnList();
      break;
    default:
      break;
  }
  return Window::HandleMessage(uMsg, wParam, lParam);
}

void ComboDropDown::OnFinalMessage(HWND) { delete this; }

}  // namespace ui
