/*
 * Implements a scrolling list, its rows and a combo box whose rows live in a list it owns. A click
 * on a row runs the row's Activate, which has the owning list select it and raise kEventSelect; a
 * combo listens for that event on its list, closes its drop-down and raises the event again as its
 * own. Adding, removing and sorting renumber the rows, because a row reports its stored index when
 * clicked. Scrolling moves no view: the offset is subtracted in ContentRect and a new layout
 * shifts the rows. While a drop-down is open its pop-up hosts the list, and closing hands the list
 * back to the combo's window.
 */
#include "platform/ui/control/list.h"

#include "platform/ui/control/combo_drop_down.h"

#include <algorithm>

#include "platform/log/log.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/core/global_manager.h"
#include "platform/ui/core/values.h"
#include "platform/ui/window/window.h"

namespace ui {

void ListContainerElement::SetSelectedState(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  Invalidate();
}

void ListContainerElement::Activate() {
  EventDispatchScope scope;
  // A handler can veto the selection by returning false, or take the row out of its list, so both
  // are checked before the owner is used.
  if (!SendEvent(kEventClick) || IsRemoved()) return;
  if (owner_) owner_->SelectItem(index_, true, true);
}

void ListContainerElement::HandleMessage(EventArgs& msg) { Box::HandleMessage(msg); }

void ListContainerElement::Paint(IRenderContext* render, const UiRect& rcPaint) {
  bool hot = state_ == kControlStateHot || state_ == kControlStatePushed;
  // Hot tracking comes before the selected look: a selected row under the pointer gets the
  // highlight and returns early. A row with its own hot image skips this branch.
  if (hot && owner_ && owner_->IsHotTracking() && GetStateImage(u"hotimage").empty()) {
    uint32_t saved = bk_color_;
    bk_color_ = 0xFFE8F0FE;
    Box::Paint(render, rcPaint);
    bk_color_ = saved;
    return;
  }
  if (selected_ && render) {
    auto it = state_images_.find(u"selectednormalimage");
    if (it != state_images_.end()) {
      // The whole map is copied because "normalimage" may not exist yet. Putting the copy back
      // restores the old image or drops the key that the assignment added.
      auto saved = state_images_;
      state_images_[u"normalimage"] = it->second;
      Box::Paint(render, rcPaint);
      state_images_ = std::move(saved);
      return;
    }
  }
  Box::Paint(render, rcPaint);
}

ListBox::ListBox() : Box(LayoutKind::kVertical) {}

ListBox::~ListBox() = default;

bool ListBox::AddAt(Control* control, int index) {
  if (auto* bar = dynamic_cast<ScrollBar*>(control)) {
    // A <ScrollBar> in the list's layout: the list's own bar, not a row.
    vscroll_.reset(bar);
    bar->SetOwner(this);
    bar->SetWindow(window_, this, window_ != nullptr);
    Arrange();
    return true;
  }
  // A control the box refuses gets no owner and leaves the selection and the numbering alone.
  if (!Box::AddAt(control, index)) return false;
  if (auto* row = dynamic_cast<ListContainerElement*>(control)) row->SetOwner(this);
  // The selection follows its row: with row 3 selected, inserting at 1 or at 3 makes it 4, while
  // inserting at 4 leaves it at 3.
  if (cur_sel_ >= index) ++cur_sel_;
  Renumber();
  return true;
}

bool ListBox::Remove(Control* control) {
  // The index has to be read before the removal, since the control can't be found afterwards. With
  // row 5 selected, removing row 2 makes the selection 4; removing row 5 itself clears it to -1.
  int index = GetItemIndex(control);
  if (index < 0) return false;
  if (auto* row = dynamic_cast<ListContainerElement*>(control)) row->SetOwner(nullptr);
  if (!Box::Remove(control)) return false;
  if (cur_sel_ == index) cur_sel_ = -1;
  else if (cur_sel_ > index) --cur_sel_;
  Renumber();
  // Fewer rows can shorten the scroll range, so the current offset is clamped again: 180 becomes
  // 150 if the range is now 150.
  SetScrollPos(scroll_pos_);
  return true;
}

void ListBox::RemoveAll() {
  // Rows drop their pointer to the list first, while the controls are still certain to exist.
  for (Control* control : items_) {
    if (auto* row = dynamic_cast<ListContainerElement*>(control)) row->SetOwner(nullptr);
  }
  Box::RemoveAll();
  cur_sel_ = -1;
  scroll_pos_ = 0;
}

// Must run after every change to the order of items_, because a clicked row passes its stored
// index to SelectItem.
void ListBox::Renumber() {
  for (int i = 0; i < GetCount(); ++i) {
    if (auto* row = dynamic_cast<ListContainerElement*>(items_[i])) row->SetIndex(i);
  }
}

bool ListBox::SelectItem(int index, bool bTakeFocus, bool bTrigger) {
  Control* control = GetItemAt(index);
  if (!control) {
    logkit::Warn("list {}: no row {}", U8(name_), index);
    return false;
  }
  // Choosing the row that is already selected skips only the state change; focus, scrolling and
  // the event still follow, so a combo closes on a click on its current row.
  if (cur_sel_ != index) {
    if (auto* old = dynamic_cast<ListContainerElement*>(GetItemAt(cur_sel_))) old->SetSelectedState(false);
    cur_sel_ = index;
    if (auto* row = dynamic_cast<ListContainerElement*>(control)) row->SetSelectedState(true);
  }
  if (bTakeFocus) SetFocus();
  EnsureVisible(index);
  // The event goes out last, when the selection and scroll offset are final, because a handler may
  // change the list.
  if (bTrigger) SendEvent(kEventSelect, static_cast<WPARAM>(index));
  return true;
}

void ListBox::SortItems(const std::function<int(Control*, Control*, void*)>& compare, void* context) {
  if (!compare) return;
  // The selected control is remembered by pointer, since its index means nothing after the sort.
  // `compare` must give a consistent strict order, as std::sort demands, and rows that compare
  // equal may change places.
  Control* selected = GetItemAt(cur_sel_);
  std::sort(items_.begin(), items_.end(),
            [&](Control* a, Control* b) { return compare(a, b, context) < 0; });
  Renumber();
  cur_sel_ = selected ? GetItemIndex(selected) : -1;
  Arrange();
}

int ListBox::GetViewHeight() const {
  UiRect view = rect_;
  view.Deflate(padding_);
  return view.GetHeight();
}

// The largest valid offset: the height of the rows beyond the view, with padding left out on both
// sides. Rows of 480 in a view of 280 give 200; rows that fit give 0.
int ListBox::GetScrollRange() const {
  UiSize content = const_cast<ListBox*>(this)->EstimateContent(UiSize(rect_.GetWidth(), rect_.GetHeight()));
  int inner = content.cy - padding_.top - padding_.bottom;
  return std::max(0, inner - GetViewHeight());
}

void ListBox::EnableScrollBar(bool enable) {
  // Enabling twice keeps the existing bar with its settings.
  if (enable == (vscroll_ != nullptr)) return;
  if (!enable) {
    vscroll_.reset();
    Arrange();
    return;
  }
  vscroll_ = std::make_unique<ScrollBar>();
  // The skin's scroll bar: the shared styles' class "vscrollbar", then the
  // list's own "vscrollbarstyle".
  if (!GlobalManager::GetClassAttributes(u"vscrollbar").empty()) vscroll_->SetClass(u"vscrollbar");
  if (!vscroll_style_.empty()) vscroll_->ApplyAttributeList(vscroll_style_);
  vscroll_->SetOwner(this);
  vscroll_->SetWindow(window_, this, window_ != nullptr);
  Arrange();
}

// Layout, painting and hit testing all ask this, so that a bar without thickness, hidden or not
// needed takes no room and gets no clicks.
bool ListBox::IsScrollBarShown() const {
  return vscroll_ && vscroll_->IsOwnVisible() && vscroll_->GetThickness() > 0 && GetScrollRange() > 0;
}

void ListBox::SetWindow(Window* window, Box* parent, bool bInit) {
  Box::SetWindow(window, parent, bInit);
  if (vscroll_) vscroll_->SetWindow(window, this, bInit);
}

void ListBox::SetPos(UiRect rect) {
  // Sets rect_ before anything else, because the scroll range depends on it. The offset must then
  // be clamped before Box::SetPos, which lays out the rows by ContentRect.
  Control::SetPos(rect);
  // A list that grew or lost rows keeps its offset inside the new range.
  scroll_pos_ = std::clamp(scroll_pos_, 0, GetScrollRange());
  Box::SetPos(rect);
  if (!vscroll_) return;
  if (IsScrollBarShown()) {
    int thickness = vscroll_->GetThickness();
    vscroll_->SetPos(UiRect(rect_.right - thickness, rect_.top, rect_.right, rect_.bottom));
  } else {
    // A bar that isn't shown gets an empty rectangle at the right edge.
    vscroll_->SetPos(UiRect(rect_.right, rect_.top, rect_.right, rect_.top));
  }
}

void ListBox::Paint(IRenderContext* render, const UiRect& rcPaint) {
  if (!IsVisible()) return;
  Box::Paint(render, rcPaint);
  // The bar is painted after the rows so that it lies on top, clipped to the part of the list
  // being redrawn.
  if (IsScrollBarShown()) {
    UiRect clip = rect_;
    if (!clip.Intersect(rcPaint)) return;
    RenderClip scope(render, clip);
    vscroll_->Paint(render, clip);
  }
}

Control* ListBox::FindControlAt(const CPoint& point) {
  // The bar is tested before the rows, matching the paint order.
  if (IsVisible() && IsScrollBarShown() && vscroll_->GetPos().IsPointIn(point) && rect_.IsPointIn(point))
    return vscroll_.get();
  return Box::FindControlAt(point);
}

void ListBox::SetScrollPos(int pos) {
  int clamped = std::clamp(pos, 0, GetScrollRange());
  // An unchanged offset returns before Arrange, which spares a layout when scrolling against
  // either end.
  if (clamped == scroll_pos_) return;
  scroll_pos_ = clamped;
  Arrange();
}

void ListBox::EnsureVisible(int index) {
  Control* control = GetItemAt(index);
  // Row positions mean nothing before the first layout, so the request is dropped then.
  if (!control || !laid_out_ || !control->IsLaidOut()) return;
  UiRect view = rect_;
  view.Deflate(padding_);
  UiRect row = control->GetPos();
  // Row positions already include the scroll offset, so the overhang is the distance to scroll. In
  // a view from 0 to 100, a row at 120 to 140 scrolls by 40 and one whose top is at -30 scrolls by
  // -30.
  if (row.top < view.top) ScrollBy(row.top - view.top);
  else if (row.bottom > view.bottom) ScrollBy(row.bottom - view.bottom);
}

UiRect ListBox::ContentRect() const {
  UiRect content = Box::ContentRect();
  if (IsScrollBarShown()) content.right = std::max(content.left, std::min(content.right, rect_.right - vscroll_->GetThickness()));
  // Rows keep their own heights and may run past the view; the view moves.
  UiSize whole = const_cast<ListBox*>(this)->EstimateContent(UiSize(rect_.GetWidth(), rect_.GetHeight()));
  int inner = whole.cy - padding_.top - padding_.bottom;
  if (inner > content.GetHeight()) content.bottom = content.top + inner;
  // With a top of 10, rows of 480 and an offset of 50, the content runs from -40 to 440.
  content.Offset(0, -scroll_pos_);
  return content;
}

void ListBox::SetAttribute(const std::u16string& name, const std::u16string& value) {
  if (name == u"vscrollbar") {
    EnableScrollBar(ParseBool(value));
  } else if (name == u"vscrollbarstyle") {
    // Kept even when there is no bar yet, so "vscrollbar" and "vscrollbarstyle" work in either
    // order: EnableScrollBar applies the stored style to a new bar.
    vscroll_style_ = value;
    if (vscroll_) vscroll_->ApplyAttributeList(value);
    Arrange();
  } else if (name == u"hscrollbar" || name == u"scrollselect") {
    // Rows are as wide as the list; selection follows clicks only.
  } else {
    Box::SetAttribute(name, value);
  }
}

Combo::Combo() : list_(std::make_unique<ListBox>()) {
  list_->SetHotTracking(true);
  list_->EnableScrollBar(true);
  // The list raises this event only when asked to, as a clicked row does. Combo::SelectItem
  // selects silently, which keeps this handler from calling itself again.
  list_->AttachEvent(kEventSelect, [this](EventArgs* args) {
    ChooseItem(static_cast<int>(args->wParam));
    return true;
  });
}

Combo::~Combo() {
  // The pop-up shows list_, so it is dismissed here, before the members are destroyed.
  if (drop_down_) drop_down_->Dismiss();
}

bool Combo::Add(Control* control) { return list_->Add(control); }
bool Combo::AddAt(Control* control, int index) { return list_->AddAt(control, index); }

bool Combo::Remove(Control* control) {
  // Read before the removal for the same reason as in ListBox::Remove; the combo holds a selection
  // index of its own that needs the same shift.
  int index = list_->GetItemIndex(control);
  if (!list_->Remove(control)) return false;
  if (cur_sel_ == index) cur_sel_ = -1;
  else if (cur_sel_ > index) --cur_sel_;
  Invalidate();
  return true;
}

bool Combo::RemoveAt(int index) {
  Control* control = list_->GetItemAt(index);
  return control ? Remove(control) : false;
}

void Combo::RemoveAll() {
  list_->RemoveAll();
  cur_sel_ = -1;
  Invalidate();
}

int Combo::GetCount() const { return list_->GetCount(); }
Control* Combo::GetItemAt(int index) const { return list_->GetItemAt(index); }
int Combo::GetItemIndex(Control* control) const { return list_->GetItemIndex(control); }

bool Combo::SelectItem(int index, bool bTriggerEvent) {
  if (!list_->GetItemAt(index)) {
    logkit::Warn("combo {}: no row {}", U8(name_), index);
    return false;
  }
  cur_sel_ = index;
  list_->SelectItem(index, false, false);
  Invalidate();
  if (bTriggerEvent) SendEvent(kEventSelect, static_cast<WPARAM>(index));
  return true;
}

std::u16string Combo::GetText() const {
  Control* row = list_->GetItemAt(cur_sel_);
  return row ? row->GetText() : std::u16string();
}

void Combo::OpenDropDown() {
  if (dropped_ || list_->GetCount() == 0) return;
  // The open state is set even without a real window; only the pop-up depends on one, so
  // drop_down_ may be null while dropped_ is true.
  dropped_ = true;
  if (window_ && window_->IsWindow() && IsVisible()) drop_down_ = ComboDropDown::Open(this, list_.get(), drop_box_size_);
}

void Combo::CloseDropDown() {
  dropped_ = false;
  if (ComboDropDown* drop_down = drop_down_) {
    // Cleared before Dismiss, so that a nested call to CloseDropDown finds no pop-up to dismiss a
    // second time.
    drop_down_ = nullptr;
    drop_down->Dismiss();
  }
}

Window* Combo::GetDropDownWindow() const { return drop_down_; }

void Combo::OnDropDownClosed(ComboDropDown* drop_down) {
  if (drop_down_ == drop_down) drop_down_ = nullptr;
  dropped_ = false;
  // The list has no parent box: the combo holds it apart from its own children and gives it only
  // the window.
  list_->SetWindow(window_, nullptr, window_ != nullptr);
  Invalidate();
}

void Combo::ChooseItem(int index) {
  EventDispatchScope scope;
  // Closing comes first, so handlers of the combo's kEventSelect already find the drop-down
  // closed.
  CloseDropDown();
  SelectItem(index, true);
}

void Combo::Activate() {
  EventDispatchScope scope;
  if (!SendEvent(kEventClick) || IsRemoved()) return;
  if (dropped_) CloseDropDown();
  else OpenDropDown();
}

void Combo::HandleMessage(EventArgs& msg) {
  // Escape is consumed only while the drop-down is open; otherwise it goes on to the box like
  // other keys.
  if (msg.Type == kEventKeyDown && msg.wParam == VK_ESCAPE && dropped_) {
    CloseDropDown();
    return;
  }
  Box::HandleMessage(msg);
}

void Combo::SetVisible(bool visible) {
  // The pop-up is a window of its own and has to be closed explicitly when the combo is hidden.
  if (!visible) CloseDropDown();
  Box::SetVisible(visible);
}

void Combo::SetInternVisible(bool visible) {
  if (!visible) CloseDropDown();
  Box::SetInternVisible(visible);
}

void Combo::SetWindow(Window* window, Box* parent, bool bInit) {
  if (window != window_) CloseDropDown();
  Box::SetWindow(window, parent, bInit);
  // An open pop-up has the list in its own window, so the list isn't moved until OnDropDownClosed
  // returns it.
  if (!drop_down_) list_->SetWindow(window, nullptr, bInit);
}

void Combo::SetAttribute(const std::u16string& name, const std::u16string& value) {
  if (name == u"dropboxsize") {
    if (auto size = ParseSize(value)) {
      drop_box_size_ = *size;
      // Layout sizes are unscaled, so the parsed size is scaled for the current DPI; a value that
      // can't be parsed keeps the old size.
      DpiManager::GetInstance()->ScaleSize(drop_box_size_);
    }
  } else if (name == u"dropboxattr" || name == u"popuptop" || name == u"vscrollbar") {
    if (name == u"dropboxattr") list_->ApplyAttributeList(value);
  } else {
    Box::SetAttribute(name, value);
  }
}

void Combo::Paint(IRenderContext* render, const UiRect& rcPaint) {
  Box::Paint(render, rcPaint);
  if (!render || !IsVisible()) return;
  UiRect text_rect = rect_;
  text_rect.Deflate(text_padding_);
  if (GetStateImage(u"normalimage").empty()) {
    // Without images of its own the face shows a drop arrow at its right.
    int arrow = DpiManager::GetInstance()->ScaleValue(18);
    UiRect arrow_rect(std::max(rect_.left, rect_.right - arrow), rect_.top, rect_.right, rect_.bottom);
    render->DrawText(u"\u25BE", arrow_rect, 0xFF80868F, font_, kTextCenter | kTextVCenter | kTextSingleLine, alpha_);
    // Text stops where the arrow begins: a face ending at 200 with an arrow of 18 limits it to
    // 182. The outer max keeps the width from going negative on a narrow face.
    text_rect.right = std::max(text_rect.left, std::min(text_rect.right, arrow_rect.left));
  }
  std::u16string text = GetText();
  if (!text.empty())
    render->DrawText(text, text_rect, GlobalManager::ParseColor(GetTextColor()), font_, text_style_, alpha_);
}

}  // namespace ui
