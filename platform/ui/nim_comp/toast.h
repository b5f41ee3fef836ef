// A small self-closing message window centred over its parent.
#pragma once

#include <string>

#include "platform/ui/window/window_impl_base.h"

namespace nim_comp {

class Toast : public ui::WindowImplBase {
 public:
  // The text is shown at most kMaxShownChars characters long, the cut marked
  // by an ellipsis: measuring and wrapping a text costs the UI thread more
  // than in proportion to its length, and pages may send texts of any size.
  static constexpr std::size_t kMaxShownChars = 500;
  static void ShowToast(const std::u16string& content, int duration, HWND parent);
  // What a toast shows of `content`.
  static std::u16string ShownText(const std::u16string& content);

  std::u16string GetSkinFile() override { return std::u16string(); }
  std::u16string GetWindowClassName() const override { return u"Toast"; }
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  Toast(std::u16string content, int duration) : content_(std::move(content)), duration_(duration) {}

  std::u16string content_;
  int duration_;
};

}  // namespace nim_comp
