/*
 * Raises the click event of buttons, keeps option groups to one selected member and shows the
 * selected state, either by lending the base painter other images and colours or by switching
 * child controls.
 */
#include "platform/ui/control/button.h"

namespace ui {

void Button::Activate() { SendEvent(kEventClick); }

// Does nothing without a group or a window. Unselecting a member does not call back here, since
// Selected does so only when turning on, so there is no recursion.
void UnselectGroupOthers(Control* member, const std::u16string& group, bool bTriggerEvent) {
  Window* window = member->GetWindow();
  if (group.empty() || !window) return;
  for (Control* other : window->GetOptionGroup(group)) {
    if (other == member) continue;
    if (auto* selectable = dynamic_cast<Selectable*>(other)) {
      if (selectable->IsSelected()) selectable->Selected(false, bTriggerEvent);
    }
  }
}

void Option::Paint(IRenderContext* render, const UiRect& rcPaint) {
  if (!selected_ || !render) {
    Button::Paint(render, rcPaint);
    return;
  }
  // While selected, the selected images stand in for the normal ones.
  auto saved = state_images_;
  // A missing selected image leaves the normal one in use. Both maps are restored after painting,
  // so the swap lasts for one call.
  auto swap_in = [&](const char16_t* from, const char16_t* to) {
    auto it = saved.find(from);
    if (it != saved.end()) state_images_[to] = it->second;
  };
  swap_in(u"selectednormalimage", u"normalimage");
  swap_in(u"selectedhotimage", u"hotimage");
  swap_in(u"selectedpushedimage", u"pushedimage");
  swap_in(u"selecteddisabledimage", u"disabledimage");
  auto saved_colors = text_colors_;
  auto color = saved_colors.find(u"selectedtextcolor");
  if (color != saved_colors.end()) {
    text_colors_[u"normaltextcolor"] = color->second;
    text_colors_[u"hottextcolor"] = color->second;
  }
  Button::Paint(render, rcPaint);
  state_images_ = std::move(saved);
  text_colors_ = std::move(saved_colors);
}

void CheckBox::SetAttribute(const std::u16string& name, const std::u16string& value) {
  // A check box has no group.
  if (name == u"group") return;
  Option::SetAttribute(name, value);
}

// Also run for each direct child when the state changes; children with another face keep their
// visibility.
void OptionBox::OnChildAdded(Control* child) {
  if (child->GetFace() == u"selected") child->SetVisible(selected_);
  if (child->GetFace() == u"unselected") child->SetVisible(!selected_);
}

void OptionBox::OnSelectedChanged() {
  for (Control* child : items_) OnChildAdded(child);
}

}  // namespace ui
