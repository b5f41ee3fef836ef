// The pop-up window a combo's rows drop down in (kit internal).
#pragma once

#include "platform/ui/base/callback.h"
#include "platform/ui/window/window.h"

namespace ui {

class Combo;
class ListBox;
class DropDownFrame;

// Below the combo (above it when the work area has no room below), as wide
// as the combo or its "dropboxsize", as high as the rows up to the drop box
// height. It takes no activation from the combo's window; every press comes
// to it, and a press outside it closes it.
class ComboDropDown : public Window {
 public:
  // Shows the combo's `list` in a new pop-up; null when none could be made
  // (the list stays with the combo then).
  static ComboDropDown* Open(Combo* combo, ListBox* list, UiSize box_size);
  // Hands the list back to the combo and closes the pop-up.
  void Dismiss();

  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
  std::u16string RegistryClassName() const override { return u"ComboDropDown"; }

 private:
  ComboDropDown(Combo* combo, ListBox* list);
  void ReturnList();

  Combo* combo_;
  nbase::WeakFlag combo_alive_;
  ListBox* list_;
  DropDownFrame* frame_ = nullptr;
};

}  // namespace ui
