// The about box: product name, display version, and three pages of the
// catalogue site opened in the default browser.
#pragma once

#include <string>

#include "platform/ui/core/event.h"
#include "platform/ui/window/window_impl_base.h"

class AboutForm : public ui::WindowImplBase {
 public:
  std::u16string GetSkinFolder() override { return u"cef"; }
  std::u16string GetSkinFile() override { return u"about.xml"; }
  std::u16string GetWindowClassName() const override { return kClassName; }
  void InitWindow() override;

  static constexpr char16_t kClassName[] = u"About";

 private:
  bool OnClicked(ui::EventArgs* args);
};

// The page under the catalogue base that a button of the box opens; empty
// for any other name.
std::u16string AboutPageUrl(const std::u16string& button_name);
