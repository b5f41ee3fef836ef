// The close prompt: hide to the tray or exit, and whether to ask again. The
// choice is kept in the product ini ("ShowExitMsg", "CloseWnd") and posted to
// the owner as UM_CLOSE_CHOICE (wParam 1 exit, 0 tray); cancelling writes and
// posts nothing.
//
// With scripted dialog answers (platform/ui/shell/dialog_answers.h) the
// prompt is not shown: the next answer chooses for the user. It is an option
// ("optTray", "optExit"), optionally followed by "+chkPrompt" (tick "不再提示"),
// then confirmed with "btnOK"; or "btnCancel" / "closebtn".
#pragma once

#include <string>

#include "platform/ui/window/window_impl_base.h"

namespace ui {
struct EventArgs;
class CheckBox;
class Option;
}  // namespace ui

class DiskAllertWnd : public ui::WindowImplBase {
 public:
  DiskAllertWnd() = default;

  // Opens the prompt over `owner` (disabled while it is open), or brings an
  // open one forward.
  static void Open(HWND owner);

  std::u16string GetSkinFolder() override { return u"cef"; }
  std::u16string GetSkinFile() override { return u"DiskAllertWnd.xml"; }
  std::u16string GetWindowClassName() const override { return u"DiskAllertWnd"; }
  void InitWindow() override;

 private:
  bool OnClick(ui::EventArgs* args);
  void Confirm();
  // Plays a scripted answer as the user's clicks would.
  void Answer(const std::u16string& answer);

  ui::Option* opt_tray_ = nullptr;
  ui::Option* opt_exit_ = nullptr;
  ui::CheckBox* chk_prompt_ = nullptr;
};
