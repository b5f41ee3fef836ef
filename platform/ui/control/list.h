// Lists, their rows and combo boxes.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/control/box.h"

namespace ui {

class ListBox;

// A row: a box that is also selectable, may show a text of its own and may
// load its own layout (GlobalManager::FillBoxWithCache).
class ListContainerElement : public Box {
 public:
  std::u16string GetType() const override { return u"ListContainerElement"; }
  int GetIndex() const { return index_; }
  void SetIndex(int index) { index_ = index; }
  ListBox* GetOwner() const { return owner_; }
  void SetOwner(ListBox* owner) { owner_ = owner; }
  bool IsSelected() const { return selected_; }
  void SetSelectedState(bool selected);
  bool IsMouseTarget() const override { return true; }
  // A click that is not on a button, option or check box of the row.
  void Activate() override;
  void HandleMessage(EventArgs& msg) override;
  void Paint(IRenderContext* render, const UiRect& rcPaint) override;

 private:
  int index_ = -1;
  ListBox* owner_ = nullptr;
  bool selected_ = false;
};

// A vertical list with a scroll offset; rows are numbered in order.
class ListBox : public Box {
 public:
  ListBox() : Box(LayoutKind::kVertical) {}
  std::u16string GetType() const override { return u"ListBox"; }

  bool AddAt(Control* control, int index) override;
  bool Remove(Control* control) override;
  void RemoveAll() override;
  // Selects a row; a user's click raises kEventSelect (wParam = the index),
  // code selects silently unless asked to raise it.
  bool SelectItem(int index, bool bTakeFocus = false, bool bTrigger = false);
  int GetCurSel() const { return cur_sel_; }
  // Reorders ascending by `compare` (negative: first before second), numbers
  // the rows again and lays the list out.
  void SortItems(const std::function<int(Control*, Control*, void*)>& compare, void* context);

  int GetScrollPos() const { return scroll_pos_; }
  int GetScrollRange() const;
  void SetScrollPos(int pos);
  void ScrollBy(int delta) { SetScrollPos(scroll_pos_ + delta); }
  void EnsureVisible(int index);
  void SetAttribute(const std::u16string& name, const std::u16string& value) override;
  bool WantsFocusOnClick() const override { return true; }

 protected:
  UiRect ContentRect() const override;
  void Renumber();

  int cur_sel_ = -1;
  int scroll_pos_ = 0;
};

// A face showing the selected row's text, and a drop-down list of rows.
class Combo : public Box {
 public:
  Combo();
  ~Combo() override;
  std::u16string GetType() const override { return u"Combo"; }

  bool Add(Control* control) override;
  bool AddAt(Control* control, int index) override;
  bool Remove(Control* control) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;
  int GetCount() const override;
  Control* GetItemAt(int index) const override;
  int GetItemIndex(Control* control) const override;

  bool SelectItem(int index, bool bTriggerEvent = false);
  int GetCurSel() const { return cur_sel_; }
  std::u16string GetText() const override;
  ListBox* GetListBox() const { return list_.get(); }

  // The user's way: open the drop-down, choose a row (selects it, closes the
  // list and raises kEventSelect with the combo as sender).
  void OpenDropDown();
  void CloseDropDown() { dropped_ = false; }
  bool IsDropDownOpen() const { return dropped_; }
  void ChooseItem(int index);

  bool IsMouseTarget() const override { return true; }
  bool WantsFocusOnClick() const override { return true; }
  void Activate() override;
  void SetWindow(Window* window, Box* parent, bool bInit = true) override;
  void SetAttribute(const std::u16string& name, const std::u16string& value) override;
  void Paint(IRenderContext* render, const UiRect& rcPaint) override;

 private:
  std::unique_ptr<ListBox> list_;
  int cur_sel_ = -1;
  bool dropped_ = false;
  UiSize drop_box_size_;
};

}  // namespace ui
