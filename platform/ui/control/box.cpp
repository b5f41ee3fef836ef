/*
 * Holds child controls for a container, gives them their positions and passes window, visibility,
 * painting and hit testing down to them. Adding or removing children, or changing the padding or
 * item size, ends in Arrange, which runs SetPos on the current rectangle; SetPos takes off the
 * padding and lets the layout chosen by layout_ call SetPos on the children, so nested boxes lay
 * out in turn. EstimateContent works out the size the children need. In all layouts a negative
 * estimated length means that the child stretches. The tab variant builds on this and keeps one
 * index, cur_sel_, for the selected page.
 */
#include "platform/ui/control/box.h"

#include <algorithm>

#include "platform/log/log.h"
#include "platform/ui/core/dpi_manager.h"
#include "platform/ui/core/values.h"
#include "platform/ui/window/window.h"

namespace ui {
namespace {

// A child of a stack with its estimate from the first pass, kept so that the later passes need not
// measure again.
struct ChildSize {
  Control* control;
  UiSize size;
};

// Aligns a length inside a span: the start of the child's rectangle.
int AlignStart(int start, int span, int length, int align /*0 start, 1 centre, 2 end*/) {
  // Start 10, span 100 and length 40 give 40 when centred and 70 at the end. A child longer than
  // the span starts before it in both cases.
  if (align == 1) return start + (span - length) / 2;
  if (align == 2) return start + span - length;
  return start;
}

}  // namespace

// The box owns its children. Each is marked as removed before it is deleted, and a nested box
// deletes its own children in the same way.
Box::~Box() {
  for (Control* control : items_) {
    control->MarkRemoved(true);
    delete control;
  }
  items_.clear();
}

bool Box::Add(Control* control) { return AddAt(control, static_cast<int>(items_.size())); }

// An index equal to the count appends. On success the box owns the control; on failure it is
// neither stored nor deleted, so it stays with the caller.
bool Box::AddAt(Control* control, int index) {
  if (!control || index < 0 || index > static_cast<int>(items_.size())) {
    logkit::Warn("box {}: cannot add at {}", U8(name_), index);
    return false;
  }
  items_.insert(items_.begin() + index, control);
  control->MarkRemoved(false);
  control->SetInternVisible(IsVisible());
  // A box outside a window still becomes the parent; its own SetWindow hands the window to the
  // children later.
  if (window_) {
    control->SetWindow(window_, this, true);
  } else {
    control->SetWindow(nullptr, this, false);
  }
  // The hook comes before the layout because an override may show or hide the child, and the
  // layout skips children that are hidden.
  OnChildAdded(control);
  Arrange();
  return true;
}

// Cuts the links to window and parent but neither takes the control out of items_ nor deletes it;
// the callers do both.
void Box::Detach(Control* control) {
  control->MarkRemoved(true);
  control->SetWindow(nullptr, nullptr, false);
}

bool Box::Remove(Control* control) {
  auto it = std::find(items_.begin(), items_.end(), control);
  if (it == items_.end()) return false;
  // The child leaves the list before it is detached and deleted, so neither the detaching nor the
  // final layout can reach it through items_.
  items_.erase(it);
  Detach(control);
  DeleteControlSafely(control);
  Arrange();
  return true;
}

bool Box::RemoveAt(int index) {
  Control* control = GetItemAt(index);
  return control ? Remove(control) : false;
}

void Box::RemoveAll() {
  std::vector<Control*> items;
  // Swapping first leaves the box empty while the old children are detached, and one layout at the
  // end serves for all of them.
  items.swap(items_);
  for (Control* control : items) {
    Detach(control);
    DeleteControlSafely(control);
  }
  Arrange();
}

Control* Box::GetItemAt(int index) const {
  if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
  return items_[index];
}

int Box::GetItemIndex(Control* control) const {
  auto it = std::find(items_.begin(), items_.end(), control);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Compares all direct children before entering nested boxes, so a direct child wins over a deeper
// one of the same name even if the nested box comes earlier. The box itself is not compared; no
// match gives null.
Control* Box::FindSubControl(const std::u16string& name) const {
  for (Control* control : items_) {
    if (control->GetName() == name) return control;
  }
  for (Control* control : items_) {
    if (auto* box = dynamic_cast<Box*>(control)) {
      if (Control* found = box->FindSubControl(name)) return found;
    }
  }
  return nullptr;
}

void Box::AttachBubbledEvent(EventType type, const EventCallback& callback) {
  bubbled_[type].push_back(callback);
}

// Null means that nothing was attached for the type. The pointer leads into the box's own map, and
// attaching another callback of the same type can move the vector's elements, which ends any
// iteration over them.
const std::vector<EventCallback>* Box::BubbledCallbacks(EventType type) const {
  auto it = bubbled_.find(type);
  return it == bubbled_.end() ? nullptr : &it->second;
}

void Box::SetPadding(UiRect padding, bool bNeedDpiScale) {
  // Scaling changes the by-value parameter, so padding_ holds the scaled numbers and the caller's
  // rectangle stays as it was.
  if (bNeedDpiScale) DpiManager::GetInstance()->ScaleRect(padding);
  padding_ = padding;
  Arrange();
}

void Box::SetItemSize(UiSize size, bool bNeedDpiScale) {
  if (bNeedDpiScale) DpiManager::GetInstance()->ScaleSize(size);
  item_size_ = size;
  Arrange();
}

// The base class is updated first, then the children with this box as their parent. Nested boxes
// repeat this, so the whole subtree changes window.
void Box::SetWindow(Window* window, Box* parent, bool bInit) {
  Control::SetWindow(window, parent, bInit);
  for (Control* control : items_) control->SetWindow(window, this, bInit);
}

void Box::SetInternVisible(bool visible) {
  Control::SetInternVisible(visible);
  PropagateVisibility();
}

void Box::PropagateVisibility() {
  // Children receive the combined visibility of this box, so hiding an outer box reaches every
  // level through the nested SetInternVisible calls.
  for (Control* control : items_) control->SetInternVisible(IsVisible());
}

void Box::Arrange() {
  // Nothing happens before the first layout or while hidden. The arranging_ test stops a child
  // that asks for a layout while it is being placed from starting the same layout again.
  if (!laid_out_ || arranging_ || !IsVisible()) return;
  // A box that fits its content may change size: its parent lays out again.
  bool auto_sized = fixed_width_ == DUI_LENGTH_AUTO || fixed_height_ == DUI_LENGTH_AUTO;
  // The parent's pass comes back to this box through SetPos, so laying out here as well would be
  // double work. A parent that is auto-sized passes the request further up in the same way.
  if (auto_sized && parent_ && parent_->IsLaidOut()) {
    parent_->Arrange();
    return;
  }
  SetPos(rect_);
}

void Box::SetPos(UiRect rect) {
  Control::SetPos(rect);
  arranging_ = true;
  ArrangeChildren(ContentRect());
  arranging_ = false;
}

UiRect Box::ContentRect() const {
  UiRect content = rect_;
  content.Deflate(padding_);
  return content;
}

// An explicit float position is used as it stands. Otherwise the child is aligned within rect_,
// not the content area, so the padding does not move it.
void Box::PlaceFloat(Control* child) {
  if (child->HasFloatPos()) {
    child->SetPos(child->GetFloatPos());
    return;
  }
  // Inside the parent less the child's margins, aligned as it asks.
  UiRect m = child->GetMargin();
  int avail_w = rect_.GetWidth() - m.left - m.right;
  int avail_h = rect_.GetHeight() - m.top - m.bottom;
  UiSize size = child->EstimateSize(UiSize(avail_w, avail_h));
  // A stretching float fills the available length within its own limits. In a box 200 wide with
  // side margins of 10, 180 is available; a fixed width of 60, centred, starts 70 from the left
  // edge.
  if (size.cx < 0) size.cx = child->ClampWidth(avail_w);
  if (size.cy < 0) size.cy = child->ClampHeight(avail_h);
  int x = AlignStart(rect_.left + m.left, avail_w, size.cx, child->GetHorAlignType());
  int y = AlignStart(rect_.top + m.top, avail_h, size.cy, child->GetVerAlignType());
  child->SetPos(UiRect(x, y, x + size.cx, y + size.cy));
}

void Box::ArrangeChildren(const UiRect& content) {
  switch (layout_) {
    case LayoutKind::kOverlay:
      ArrangeOverlay(content);
      break;
    case LayoutKind::kVertical:
      ArrangeStack(content, true);
      break;
    case LayoutKind::kHorizontal:
      ArrangeStack(content, false);
      break;
    case LayoutKind::kTile:
      ArrangeTile(content);
      break;
  }
}

void Box::ArrangeOverlay(const UiRect& content) {
  for (Control* child : items_) {
    // The child's own setting decides here, so a hidden child takes no space.
    if (!child->IsOwnVisible()) continue;
    if (child->IsFloat()) {
      PlaceFloat(child);
      continue;
    }
    UiRect m = child->GetMargin();
    int avail_w = content.GetWidth() - m.left - m.right;
    int avail_h = content.GetHeight() - m.top - m.bottom;
    UiSize size = child->EstimateSize(UiSize(avail_w, avail_h));
    int w = size.cx < 0 ? child->ClampWidth(avail_w) : size.cx;
    int h = size.cy < 0 ? child->ClampHeight(avail_h) : size.cy;
    int x = AlignStart(content.left + m.left, avail_w, w, child->GetHorAlignType());
    int y = AlignStart(content.top + m.top, avail_h, h, child->GetVerAlignType());
    child->SetPos(UiRect(x, y, x + w, y + h));
  }
}

// Works along a main axis (height when vertical) and a cross axis. The first pass measures the
// children and adds up the fixed lengths, the second divides the rest among the stretching ones,
// and the third places them one after another.
void Box::ArrangeStack(const UiRect& content, bool vertical) {
  std::vector<ChildSize> children;
  int main_span = vertical ? content.GetHeight() : content.GetWidth();
  int cross_span = vertical ? content.GetWidth() : content.GetHeight();
  int used = 0;
  int stretch_count = 0;
  for (Control* child : items_) {
    if (!child->IsOwnVisible()) continue;
    if (child->IsFloat()) {
      PlaceFloat(child);
      continue;
    }
    UiRect m = child->GetMargin();
    // Only the cross length is reduced by the margins; along the main axis each child is measured
    // against the full span, whatever its siblings take.
    UiSize available = vertical ? UiSize(cross_span - m.left - m.right, main_span)
                                : UiSize(main_span, cross_span - m.top - m.bottom);
    UiSize size = child->EstimateSize(available);
    int main = vertical ? size.cy : size.cx;
    // Margins count for stretching children too, so the share worked out later is for the child
    // alone.
    used += vertical ? m.top + m.bottom : m.left + m.right;
    if (main < 0) {
      ++stretch_count;
    } else {
      used += main;
    }
    children.push_back({child, size});
  }
  if (!children.empty()) used += child_margin_ * static_cast<int>(children.size() - 1);

  // Stretch children share what is left; one that hits its limit keeps the
  // limit and the others share the rest again.
  std::vector<int> mains(children.size(), 0);
  std::vector<bool> settled(children.size(), false);
  // If the fixed children already overflow the span, nothing is left, and stretching children get
  // zero or their minimum.
  int remaining = std::max(0, main_span - used);
  int open = stretch_count;
  bool changed = true;
  while (open > 0 && changed) {
    changed = false;
    // The share stays fixed during a pass. With 300 left for three children, one limited to 50,
    // the first pass uses 100 and settles that one; 250 remains for two, and the next pass finds
    // that 125 suits both. Each repeated pass settles at least one child, so the loop ends.
    int share = remaining / open;
    for (size_t i = 0; i < children.size(); ++i) {
      int main = vertical ? children[i].size.cy : children[i].size.cx;
      if (main >= 0 || settled[i]) continue;
      Control* c = children[i].control;
      int clamped = vertical ? c->ClampHeight(share) : c->ClampWidth(share);
      if (clamped != share) {
        mains[i] = std::max(0, clamped);
        settled[i] = true;
        remaining = std::max(0, remaining - mains[i]);
        --open;
        changed = true;
      }
    }
  }
  if (open > 0) {
    int share = remaining / open;
    // Division leaves a remainder: 100 among three gives 33 each and 1 over, so the last gets 34.
    int extra = remaining - share * open;
    for (size_t i = 0; i < children.size(); ++i) {
      int main = vertical ? children[i].size.cy : children[i].size.cx;
      if (main >= 0 || settled[i]) continue;
      mains[i] = share;
      if (--open == 0) mains[i] += extra;  // the last one takes the odd pixels
    }
  }

  int cursor = vertical ? content.top : content.left;
  for (size_t i = 0; i < children.size(); ++i) {
    Control* child = children[i].control;
    UiRect m = child->GetMargin();
    int main = vertical ? children[i].size.cy : children[i].size.cx;
    if (main < 0) main = mains[i];
    int cross = vertical ? children[i].size.cx : children[i].size.cy;
    int cross_avail = vertical ? cross_span - m.left - m.right : cross_span - m.top - m.bottom;
    if (cross < 0) cross = vertical ? child->ClampWidth(cross_avail) : child->ClampHeight(cross_avail);
    if (vertical) {
      int y = cursor + m.top;
      int x = AlignStart(content.left + m.left, cross_avail, cross, child->GetHorAlignType());
      child->SetPos(UiRect(x, y, x + cross, y + main));
      // The child margin is added after the last child too, but nothing is placed there, and the
      // total in used counts only the gaps between children.
      cursor = y + main + m.bottom + child_margin_;
    } else {
      int x = cursor + m.left;
      int y = AlignStart(content.top + m.top, cross_avail, cross, child->GetVerAlignType());
      child->SetPos(UiRect(x, y, x + main, y + cross));
      cursor = x + main + m.right + child_margin_;
    }
  }
}

// Fills rows from left to right. The index counts only placed children, so hidden and floating
// ones leave no empty cell.
void Box::ArrangeTile(const UiRect& content) {
  int columns = std::max(1, columns_);
  // Without a set item width the columns share the content: 320 wide with three columns and gaps
  // of 10 gives (320 - 20) / 3 = 100.
  int cell_w = item_size_.cx > 0 ? item_size_.cx
                                 : (content.GetWidth() - child_margin_ * (columns - 1)) / columns;
  int index = 0;
  int row_top = content.top;
  int row_height = 0;
  for (Control* child : items_) {
    if (!child->IsOwnVisible()) continue;
    if (child->IsFloat()) {
      PlaceFloat(child);
      continue;
    }
    int column = index % columns;
    // A new row starts below the tallest cell of the row before it, so rows may differ in height
    // when no item height is set.
    if (column == 0 && index > 0) {
      row_top += row_height + child_margin_;
      row_height = 0;
    }
    UiRect m = child->GetMargin();
    UiSize size = child->EstimateSize(UiSize(cell_w - m.left - m.right, content.GetHeight()));
    // A set item height wins, then the child's own height with its margins; a stretching child
    // without either gives 0.
    int cell_h = item_size_.cy > 0 ? item_size_.cy : (size.cy >= 0 ? size.cy + m.top + m.bottom : 0);
    int w = size.cx < 0 ? cell_w - m.left - m.right : size.cx;
    int h = size.cy < 0 ? cell_h - m.top - m.bottom : size.cy;
    int x = content.left + column * (cell_w + child_margin_) + m.left;
    int y = row_top + m.top;
    // With a cell height of 0 and vertical margins of 5 each, h would be -10, so it is held at
    // zero.
    child->SetPos(UiRect(x, y, x + w, y + std::max(0, h)));
    row_height = std::max(row_height, cell_h);
    ++index;
  }
}

// Measures the children within the padding and adds the padding back at the end. Floats and hidden
// children do not count, since they take no room in the flow.
UiSize Box::EstimateContent(UiSize available) {
  UiSize inner(available.cx - padding_.left - padding_.right, available.cy - padding_.top - padding_.bottom);
  int width = 0, height = 0, count = 0;
  int columns = std::max(1, columns_);
  for (Control* child : items_) {
    if (!child->IsOwnVisible() || child->IsFloat()) continue;
    UiRect m = child->GetMargin();
    UiSize size = child->EstimateSize(inner);
    // A stretching child has no length of its own, so it adds only its margins.
    int w = std::max(0, size.cx) + m.left + m.right;
    int h = std::max(0, size.cy) + m.top + m.bottom;
    switch (layout_) {
      case LayoutKind::kVertical:
        width = std::max(width, w);
        height += h;
        break;
      case LayoutKind::kHorizontal:
        width += w;
        height = std::max(height, h);
        break;
      case LayoutKind::kOverlay:
      case LayoutKind::kTile:
        width = std::max(width, w);
        height = std::max(height, h);
        break;
    }
    ++count;
  }
  if (count > 1 && layout_ == LayoutKind::kVertical) height += child_margin_ * (count - 1);
  if (count > 1 && layout_ == LayoutKind::kHorizontal) width += child_margin_ * (count - 1);
  if (layout_ == LayoutKind::kTile && count > 0) {
    // Rows are rounded up. Five children in two columns with cells of 100 by 40 and gaps of 10
    // need 3 rows, so 210 by 140 before padding.
    int rows = (count + columns - 1) / columns;
    int cell_w = item_size_.cx > 0 ? item_size_.cx : width;
    int cell_h = item_size_.cy > 0 ? item_size_.cy : height;
    width = cell_w * std::min(count, columns) + child_margin_ * (std::min(count, columns) - 1);
    height = cell_h * rows + child_margin_ * (rows - 1);
  }
  return UiSize(width + padding_.left + padding_.right, height + padding_.top + padding_.bottom);
}

// Text that does not parse leaves the old value. Child margin and columns are only stored and show
// at the next layout, while padding and item size lay out at once.
void Box::SetAttribute(const std::u16string& name, const std::u16string& value) {
  if (name == u"padding") {
    if (auto r = ParseRect(value)) SetPadding(*r, true);
  } else if (name == u"childmargin") {
    if (auto v = ParseInt(value)) child_margin_ = DpiManager::GetInstance()->ScaleValue(*v);
  } else if (name == u"columns") {
    if (auto v = ParseInt(value)) SetColumns(*v);
  } else if (name == u"itemsize") {
    if (auto s = ParseSize(value)) SetItemSize(*s, true);
  } else if (name == u"mousechild" || name == u"vscrollbar" || name == u"hscrollbar" ||
             name == u"scrollbarpadding" || name == u"vscrollunit") {
    // Scrolling is the list's; plain boxes accept and ignore these.
  } else {
    Control::SetAttribute(name, value);
  }
}

// The box draws itself first and then its children in list order, so later siblings cover earlier
// ones.
void Box::Paint(IRenderContext* render, const UiRect& rcPaint) {
  if (!IsVisible()) return;
  Control::Paint(render, rcPaint);
  UiRect clip = rect_;
  // Only the ordinary children depend on this overlap; floats are painted even when the box lies
  // outside the area to be drawn.
  if (clip.Intersect(rcPaint)) {
    // Children show only inside the box: a row scrolled half out of its
    // list is cut at the list's edge.
    RenderClip scope(render, clip);
    for (Control* child : items_)
      if (child->IsVisible() && !child->IsFloat()) child->Paint(render, clip);
  }
  // Floating children are drawn above their siblings. They may lie beyond
  // the box (SetFloatPos places them in client coordinates): the boxes
  // around this one clip them, not this one.
  for (Control* child : items_)
    if (child->IsVisible() && child->IsFloat()) child->Paint(render, rcPaint);
}

// Walks the children in reverse because the one painted last lies on top and must be hit first.
Control* Box::FindControlAt(const CPoint& point) {
  if (!IsVisible()) return nullptr;
  // Floats first, also where they lie beyond the box.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (!(*it)->IsFloat()) continue;
    if (Control* found = (*it)->FindControlAt(point)) return found;
  }
  if (!rect_.IsPointIn(point)) return nullptr;
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if ((*it)->IsFloat()) continue;
    if (Control* found = (*it)->FindControlAt(point)) return found;
  }
  // With the mouse disabled the box answers null where no child was hit, so the caller's search
  // can go on to what lies beneath.
  return mouse_enabled_ ? this : nullptr;
}

bool TabBox::SelectItem(int index) {
  if (index < 0 || index >= GetCount()) {
    logkit::Warn("tab box {}: no page {}", U8(name_), index);
    return false;
  }
  cur_sel_ = index;
  for (int i = 0; i < GetCount(); ++i) {
    // The other pages are hidden before the chosen one is shown, so two pages are not visible
    // together on the way.
    if (i != index) items_[i]->SetVisible(false);
  }
  items_[index]->SetVisible(true);
  Arrange();
  return true;
}

bool TabBox::SelectItem(const std::u16string& childName) {
  for (int i = 0; i < GetCount(); ++i) {
    if (items_[i]->GetName() == childName) return SelectItem(i);
  }
  logkit::Warn("tab box {}: no page named {}", U8(name_), U8(childName));
  return false;
}

// A control that is not a page has index -1, which the index version refuses with a warning.
bool TabBox::SelectItem(Control* page) { return SelectItem(GetItemIndex(page)); }

bool TabBox::Add(Control* control) { return AddAt(control, GetCount()); }

bool TabBox::AddAt(Control* control, int index) {
  if (!control) return false;
  // Pages other than the selected one start hidden.
  if (index != cur_sel_) control->SetVisible(false);
  if (!Box::AddAt(control, index)) return false;
  return true;
}

bool TabBox::Remove(Control* control) {
  // The index must be read while the page is still in the list. Removing page 0 while page 2 is
  // selected moves the selected page to index 1, so cur_sel_ follows it.
  int index = GetItemIndex(control);
  if (!Box::Remove(control)) return false;
  if (index < cur_sel_) --cur_sel_;
  if (cur_sel_ >= GetCount()) cur_sel_ = GetCount() - 1;
  return true;
}

void TabBox::RemoveAll() {
  Box::RemoveAll();
  cur_sel_ = 0;
}

void TabBox::SetAttribute(const std::u16string& name, const std::u16string& value) {
  if (name == u"selectedid") {
    if (auto v = ParseInt(value)) {
      // The index is stored without a range test, so it may be set before the pages exist: with 2
      // stored, the third page appended is the one AddAt does not hide.
      cur_sel_ = *v;
      for (int i = 0; i < GetCount(); ++i) items_[i]->SetVisible(i == cur_sel_);
    }
  } else {
    Box::SetAttribute(name, value);
  }
}

}  // namespace ui
