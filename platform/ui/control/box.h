// Boxes: controls holding controls, and their layouts.
#pragma once

#include <map>
#include <vector>

#include "platform/ui/control/control.h"

namespace ui {

enum class LayoutKind {
  kOverlay,     // every child placed in the whole content area
  kVertical,    // stacked top to bottom
  kHorizontal,  // left to right
  kTile,        // a fixed number of columns of fixed-size cells
};

class Box : public Control {
 public:
  explicit Box(LayoutKind layout = LayoutKind::kOverlay) : layout_(layout) {}
  ~Box() override;

  std::u16string GetType() const override { return u"Box"; }
  LayoutKind GetLayoutKind() const { return layout_; }
  void SetLayoutKind(LayoutKind layout) { layout_ = layout; }

  virtual bool Add(Control* control);
  virtual bool AddAt(Control* control, int index);
  // Removes and deletes (after a dispatch under way).
  virtual bool Remove(Control* control);
  virtual bool RemoveAt(int index);
  virtual void RemoveAll();
  virtual int GetCount() const { return static_cast<int>(items_.size()); }
  virtual Control* GetItemAt(int index) const;
  virtual int GetItemIndex(Control* control) const;
  // Searches every descendant, depth first in child order.
  Control* FindSubControl(const std::u16string& name) const;

  void AttachBubbledEvent(EventType type, const EventCallback& callback);
  const std::vector<EventCallback>* BubbledCallbacks(EventType type) const;

  void SetPadding(UiRect padding, bool bNeedDpiScale = true);
  UiRect GetPadding() const { return padding_; }
  void SetChildMargin(int margin) { child_margin_ = margin; }
  int GetChildMargin() const { return child_margin_; }
  void SetColumns(int columns) { columns_ = columns > 0 ? columns : 1; }
  int GetColumns() const { return columns_; }
  void SetItemSize(UiSize size, bool bNeedDpiScale = true);
  UiSize GetItemSize() const { return item_size_; }

  // Lays the children out again in the current rectangle.
  virtual void Arrange();

  void SetWindow(Window* window, Box* parent, bool bInit = true) override;
  void SetInternVisible(bool visible) override;
  void SetPos(UiRect rect) override;
  UiSize EstimateContent(UiSize available) override;
  void SetAttribute(const std::u16string& name, const std::u16string& value) override;
  void Paint(IRenderContext* render, const UiRect& rcPaint) override;
  Control* FindControlAt(const CPoint& point) override;
  bool WantsFocusOnClick() const override { return false; }

 protected:
  // The area children are laid out in; lists move it by the scroll offset.
  void PropagateVisibility() override;
  virtual UiRect ContentRect() const;
  virtual void ArrangeChildren(const UiRect& content);
  virtual void OnChildAdded(Control*) {}
  void PlaceFloat(Control* child);
  void ArrangeOverlay(const UiRect& content);
  void ArrangeStack(const UiRect& content, bool vertical);
  void ArrangeTile(const UiRect& content);
  void Detach(Control* control);

  LayoutKind layout_;
  std::vector<Control*> items_;
  std::map<int, std::vector<EventCallback>> bubbled_;
  UiRect padding_;
  int child_margin_ = 0;
  int columns_ = 1;
  UiSize item_size_;
  bool arranging_ = false;
};

class VBox : public Box {
 public:
  VBox() : Box(LayoutKind::kVertical) {}
  std::u16string GetType() const override { return u"VBox"; }
};

class HBox : public Box {
 public:
  HBox() : Box(LayoutKind::kHorizontal) {}
  std::u16string GetType() const override { return u"HBox"; }
};

class TileBox : public Box {
 public:
  TileBox() : Box(LayoutKind::kTile) {}
  std::u16string GetType() const override { return u"TileBox"; }
};

// Pages laid over one another; selecting one shows it and hides the others.
class TabBox : public Box {
 public:
  std::u16string GetType() const override { return u"TabBox"; }
  bool SelectItem(int index);
  bool SelectItem(const std::u16string& childName);
  bool SelectItem(Control* page);
  int GetCurSel() const { return cur_sel_; }
  bool Add(Control* control) override;
  bool AddAt(Control* control, int index) override;
  bool Remove(Control* control) override;
  void RemoveAll() override;
  void SetAttribute(const std::u16string& name, const std::u16string& value) override;

 private:
  int cur_sel_ = 0;
};

}  // namespace ui
