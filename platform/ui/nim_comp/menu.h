// The kit's pop-up menu: rows from a layout file, shown at an anchor.
#pragma once

#include <string>

#include "platform/ui/control/list.h"
#include "platform/ui/window/window_impl_base.h"

namespace nim_comp {

// Where the menu lies relative to its anchor.
enum class PopupPosType { RightBottom, RightTop, LeftBottom, LeftTop };

// A menu row (layout element MenuElement): a click raises 41 on the row; once
// the row's callbacks have run, the menu closes.
class CMenuElementUI : public ui::ListContainerElement {
 public:
  std::u16string GetType() const override { return u"MenuElement"; }
  void Activate() override;
  bool WantsFocusOnClick() const override { return false; }
  // Rows without a hot image are highlighted while the pointer is over them.
  void Paint(ui::IRenderContext* render, const ui::UiRect& rcPaint) override;
};

class CMenuWnd : public ui::WindowImplBase {
 public:
  explicit CMenuWnd(HWND hOwner);

  // Builds the menu from `xmlPath` (relative to the theme folder), makes the
  // pop-up with a corner at `anchor` (screen coordinates), kept inside the
  // work area, and shows it with focus.
  void Init(const std::u16string& xmlPath, ui::CPoint anchor, PopupPosType pos = PopupPosType::RightBottom);

  std::u16string GetSkinFolder() override { return folder_; }
  std::u16string GetSkinFile() override { return file_; }
  std::u16string GetWindowClassName() const override { return u"MenuWnd"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  HWND owner_hwnd_;
  std::u16string folder_;
  std::u16string file_;
};

}  // namespace nim_comp
