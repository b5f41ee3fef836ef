// A small self-closing message window centred over its parent.
#pragma once

#include <string>

#include "platform/ui/window/window_impl_base.h"

namespace nim_comp {

class Toast : public ui::WindowImplBase {
 public:
  static void ShowToast(const std::u16string& content, int duration, HWND parent);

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
