// Lists, their rows and combo boxes.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/control/box.h"
#include "platform/ui/control/scroll_bar.h"

namespace ui {

class ListBox;
class ComboDropDown;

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

// A vertical list with a scroll offset; rows are numbered in order. With
// "vscrollbar" it shows a scroll bar at its right edge while the rows do not
// fit; the bar's width is taken from the rows.
class ListBox : public Box {
 public:
  ListBox();
  ~ListBox() override;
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
  // The height of the part of the rows in view.
  int GetViewHeight() const;
  // The vertical scroll bar ("vscrollbar"), or null; the list owns it. A
  // <ScrollBar> element in the list's layout becomes it too.
  ScrollBar* GetVerticalScrollBar() const { return vscroll_.get(); }
  void EnableScrollBar(bool enable);
  // Whether the bar is there and the rows do not fit.
  bool IsScrollBarShown() const;
  // Rows without a hot image are highlighted while the pointer is over them
  // (a combo's drop-down list).
  void SetHotTracking(bool hot_tracking) { hot_tracking_ = hot_tracking; }
  bool IsHotTracking() const { return hot_tracking_; }
  void SetAttribute(const std::u16string& name, const std::u16string& value) override;
  bool WantsFocusOnClick() const override { return true; }
  void SetWindow(Window* window, Box* parent, bool bInit = true) override;
  void SetPos(UiRect rect) override;
  void Paint(IRenderContext* render, const UiRect& rcPaint) override;
  Control* FindControlAt(const CPoint& point) override;

 protected:
  UiRect ContentRect() const override;
  void Renumber();

  int cur_sel_ = -1;
  int scroll_pos_ = 0;
  std::unique_ptr<ScrollBar> vscroll_;
  std::u16string vscroll_style_;
  bool hot_tracking_ = false;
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

  // The user's way: a click on the combo opens the drop-down (a pop-up
  // window below it, when the combo is in a window), a click on a row
  // chooses it (selects it, closes the list and raises kEventSelect with the
  // combo as sender); a press outside the list, Escape or another click on
  // the combo closes it.
  void OpenDropDown();
  void CloseDropDown();
  bool IsDropDownOpen() const { return dropped_; }
  void ChooseItem(int index);
  // The pop-up window while the drop-down is open (null otherwise, or when
  // the combo is in no window).
  Window* GetDropDownWindow() const;

  bool IsMouseTarget() const override { return true; }
  bool WantsFocusOnClick() const override { return true; }
  void Activate() override;
  void HandleMessage(EventArgs& msg) override;
  void SetVisible(bool visible) override;
  void SetInternVisible(bool visible) override;
  void SetWindow(Window* window, Box* parent, bool bInit = true) override;
  void SetAttribute(const std::u16string& name, const std::u16string& value) override;
  void Paint(IRenderContext* render, const UiRect& rcPaint) override;

 private:
  friend class ComboDropDown;
  // The pop-up closed: the list comes back to the combo's window.
  void OnDropDownClosed(ComboDropDown* drop_down);

  std::unique_ptr<ListBox> list_;
  int cur_sel_ = -1;
  bool dropped_ = false;
  UiSize drop_box_size_;
  ComboDropDown* drop_down_ = nullptr;
};

}  // namespace ui
