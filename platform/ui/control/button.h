// Labels, buttons, options (grouped or not) and check boxes.
#pragma once

#include <string>

#include "platform/ui/control/box.h"
#include "platform/ui/control/control.h"
#include "platform/ui/core/values.h"
#include "platform/ui/window/window.h"

namespace ui {

class Label : public Control {
 public:
  std::u16string GetType() const override { return u"Label"; }
  bool WantsFocusOnClick() const override { return false; }
};

class Button : public Label {
 public:
  std::u16string GetType() const override { return u"Button"; }
  bool IsMouseTarget() const override { return true; }
  void Activate() override;
};

// What options and option boxes share: the selected state and the group of
// one window within which one member at most is selected.
class Selectable {
 public:
  virtual ~Selectable() = default;
  virtual void Selected(bool bSelected, bool bTriggerEvent = false) = 0;
  virtual bool IsSelected() const = 0;
  virtual std::u16string GetGroup() const = 0;
};

// Selecting a member of a group unselects the others of that window.
void UnselectGroupOthers(Control* member, const std::u16string& group, bool bTriggerEvent);

// The option behaviour on top of a control class: a click raises 41 and then
// selects (a selected member of a group stays selected); selecting by code
// raises 42/43 only when asked.
template <class Base>
class SelectableControl : public Base, public Selectable {
 public:
  void Selected(bool bSelected, bool bTriggerEvent = false) override {
    if (selected_ == bSelected) return;
    selected_ = bSelected;
    if (selected_) UnselectGroupOthers(this, group_, bTriggerEvent);
    OnSelectedChanged();
    this->Invalidate();
    if (bTriggerEvent) this->SendEvent(selected_ ? kEventSelect : kEventUnSelect);
  }
  bool IsSelected() const override { return selected_; }
  std::u16string GetGroup() const override { return group_; }
  void SetGroup(const std::u16string& group) {
    if (this->window_ && !group_.empty()) this->window_->RemoveOptionGroupMember(group_, this);
    group_ = group;
    if (this->window_ && !group_.empty()) this->window_->AddOptionGroupMember(group_, this);
  }
  bool IsMouseTarget() const override { return true; }
  void Activate() override {
    EventDispatchScope scope;
    if (!this->SendEvent(kEventClick) || this->IsRemoved()) return;
    OnClicked();
  }
  void SetWindow(Window* window, Box* parent, bool bInit = true) override {
    Window* old = this->window_;
    if (old && old != window && !group_.empty()) old->RemoveOptionGroupMember(group_, this);
    Base::SetWindow(window, parent, bInit);
    if (window && window != old && !group_.empty()) {
      window->AddOptionGroupMember(group_, this);
      if (selected_) UnselectGroupOthers(this, group_, false);
    }
  }
  void SetAttribute(const std::u16string& name, const std::u16string& value) override {
    if (name == u"group") SetGroup(value);
    else if (name == u"selected") Selected(ParseBool(value), false);
    else Base::SetAttribute(name, value);
  }

 protected:
  virtual void OnSelectedChanged() {}
  virtual void OnClicked() { Selected(true, true); }

  bool selected_ = false;
  std::u16string group_;
};

class Option : public SelectableControl<Button> {
 public:
  std::u16string GetType() const override { return u"Option"; }
  void Paint(IRenderContext* render, const UiRect& rcPaint) override;
};

// An option without a group; a click toggles it.
class CheckBox : public Option {
 public:
  std::u16string GetType() const override { return u"CheckBox"; }
  void SetAttribute(const std::u16string& name, const std::u16string& value) override;

 protected:
  void OnClicked() override { Selected(!selected_, true); }
};

// A box that behaves as an option and may hold controls; children with
// face="selected" show only while it is selected, face="unselected" only
// while it is not.
class OptionBox : public SelectableControl<Box> {
 public:
  std::u16string GetType() const override { return u"OptionBox"; }

 protected:
  void OnChildAdded(Control* child) override;
  void OnSelectedChanged() override;
};

}  // namespace ui
