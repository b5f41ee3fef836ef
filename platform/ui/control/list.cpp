#include "platform/ui/control/list.h"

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
  if (!SendEvent(kEventClick) || IsRemoved()) return;
  if (owner_) owner_->SelectItem(index_, true, true);
}

void ListContainerElement::HandleMessage(EventArgs& msg) { Box::HandleMessage(msg); }

void ListContainerElement::Paint(IRenderContext* render, const UiRect& rcPaint) {
  if (selected_ && render) {
    auto it = state_images_.find(u"selectednormalimage");
    if (it != state_images_.end()) {
      auto saved = state_images_;
      state_images_[u"normalimage"] = it->second;
      Box::Paint(render, rcPaint);
      state_images_ = std::move(saved);
      return;
    }
  }
  Box::Paint(render, rcPaint);
}

bool ListBox::AddAt(Control* control, int index) {
  if (!Box::AddAt(control, index)) return false;
  if (auto* row = dynamic_cast<ListContainerElement*>(control)) row->SetOwner(this);
  if (cur_sel_ >= index) ++cur_sel_;
  Renumber();
  return true;
}

bool ListBox::Remove(Control* control) {
  int index = GetItemIndex(control);
  if (index < 0) return false;
  if (auto* row = dynamic_cast<ListContainerElement*>(control)) row->SetOwner(nullptr);
  if (!Box::Remove(control)) return false;
  if (cur_sel_ == index) cur_sel_ = -1;
  else if (cur_sel_ > index) --cur_sel_;
  Renumber();
  SetScrollPos(scroll_pos_);
  return true;
}

void ListBox::RemoveAll() {
  for (Control* control : items_) {
    if (auto* row = dynamic_cast<ListContainerElement*>(control)) row->SetOwner(nullptr);
  }
  Box::RemoveAll();
  cur_sel_ = -1;
  scroll_pos_ = 0;
}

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
  if (cur_sel_ != index) {
    if (auto* old = dynamic_cast<ListContainerElement*>(GetItemAt(cur_sel_))) old->SetSelectedState(false);
    cur_sel_ = index;
    if (auto* row = dynamic_cast<ListContainerElement*>(control)) row->SetSelectedState(true);
  }
  if (bTakeFocus) SetFocus();
  EnsureVisible(index);
  if (bTrigger) SendEvent(kEventSelect, static_cast<WPARAM>(index));
  return true;
}

void ListBox::SortItems(const std::function<int(Control*, Control*, void*)>& compare, void* context) {
  if (!compare) return;
  Control* selected = GetItemAt(cur_sel_);
  std::sort(items_.begin(), items_.end(),
            [&](Control* a, Control* b) { return compare(a, b, context) < 0; });
  Renumber();
  cur_sel_ = selected ? GetItemIndex(selected) : -1;
  Arrange();
}

int ListBox::GetScrollRange() const {
  UiRect view = rect_;
  view.Deflate(padding_);
  UiSize content = const_cast<ListBox*>(this)->EstimateContent(UiSize(rect_.GetWidth(), rect_.GetHeight()));
  int inner = content.cy - padding_.top - padding_.bottom;
  return std::max(0, inner - view.GetHeight());
}

void ListBox::SetScrollPos(int pos) {
  int clamped = std::clamp(pos, 0, GetScrollRange());
  if (clamped == scroll_pos_) return;
  scroll_pos_ = clamped;
  Arrange();
}

void ListBox::EnsureVisible(int index) {
  Control* control = GetItemAt(index);
  if (!control || !laid_out_ || !control->IsLaidOut()) return;
  UiRect view = rect_;
  view.Deflate(padding_);
  UiRect row = control->GetPos();
  if (row.top < view.top) ScrollBy(row.top - view.top);
  else if (row.bottom > view.bottom) ScrollBy(row.bottom - view.bottom);
}

UiRect ListBox::ContentRect() const {
  UiRect content = Box::ContentRect();
  // Rows keep their own heights and may run past the view; the view moves.
  UiSize whole = const_cast<ListBox*>(this)->EstimateContent(UiSize(rect_.GetWidth(), rect_.GetHeight()));
  int inner = whole.cy - padding_.top - padding_.bottom;
  if (inner > content.GetHeight()) content.bottom = content.top + inner;
  content.Offset(0, -scroll_pos_);
  return content;
}

void ListBox::SetAttribute(const std::u16string& name, const std::u16string& value) {
  if (name == u"vscrollbar" || name == u"hscrollbar" || name == u"scrollselect") return;
  Box::SetAttribute(name, value);
}

Combo::Combo() : list_(std::make_unique<ListBox>()) {
  list_->AttachEvent(kEventSelect, [this](EventArgs* args) {
    ChooseItem(static_cast<int>(args->wParam));
    return true;
  });
}

Combo::~Combo() = default;

bool Combo::Add(Control* control) { return list_->Add(control); }
bool Combo::AddAt(Control* control, int index) { return list_->AddAt(control, index); }

bool Combo::Remove(Control* control) {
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
  if (list_->GetCount() > 0) dropped_ = true;
}

void Combo::ChooseItem(int index) {
  EventDispatchScope scope;
  dropped_ = false;
  SelectItem(index, true);
}

void Combo::Activate() {
  EventDispatchScope scope;
  if (!SendEvent(kEventClick) || IsRemoved()) return;
  if (dropped_) CloseDropDown();
  else OpenDropDown();
}

void Combo::SetWindow(Window* window, Box* parent, bool bInit) {
  Box::SetWindow(window, parent, bInit);
  list_->SetWindow(window, nullptr, bInit);
}

void Combo::SetAttribute(const std::u16string& name, const std::u16string& value) {
  if (name == u"dropboxsize") {
    if (auto size = ParseSize(value)) {
      drop_box_size_ = *size;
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
  std::u16string text = GetText();
  if (render && !text.empty()) {
    UiRect text_rect = rect_;
    text_rect.Deflate(text_padding_);
    render->DrawText(text, text_rect, GlobalManager::ParseColor(GetTextColor()), font_, text_style_, alpha_);
  }
}

}  // namespace ui
