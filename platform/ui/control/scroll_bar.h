// A list's vertical scroll bar: a track along the list's right edge and a
// thumb whose length and place show which part of the rows is in view.
// Dragging the thumb scrolls the list; a press on the track above or below
// the thumb scrolls one view's height.
#pragma once

#include "platform/ui/control/control.h"

namespace ui {

class ListBox;

class ScrollBar : public Control {
 public:
  ScrollBar();
  std::u16string GetType() const override { return u"ScrollBar"; }

  // The list it scrolls; set by the list that takes it.
  void SetOwner(ListBox* owner) { owner_ = owner; }
  ListBox* GetOwner() const { return owner_; }
  // The width the bar takes from the rows.
  int GetThickness() const;
  // Where the thumb lies now (empty when the rows all fit).
  UiRect GetThumbRect() const;

  // Besides the control's own: "thumbnormalimage", "thumbhotimage",
  // "thumbpushedimage", "thumbcolor", "thumbhotcolor", "thumbpushedcolor"
  // and "thumbminlength"; "width" is the bar's thickness.
  void SetAttribute(const std::u16string& name, const std::u16string& value) override;
  void Paint(IRenderContext* render, const UiRect& rcPaint) override;
  void HandleMessage(EventArgs& msg) override;
  bool IsMouseTarget() const override { return true; }
  bool TracksPointerWhilePressed() const override { return true; }

 private:
  void SetThumbState(ControlStateType state);

  ListBox* owner_ = nullptr;
  bool dragging_ = false;
  int drag_start_y_ = 0;
  int drag_start_pos_ = 0;
  ControlStateType thumb_state_ = kControlStateNormal;
  int min_thumb_ = 0;
  std::u16string thumb_colors_[3];  // normal, hot, pushed
};

}  // namespace ui
