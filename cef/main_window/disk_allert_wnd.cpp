#include "cef/main_window/disk_allert_wnd.h"

#include "cef/common/window_messages.h"
#include "foundation/clientIdentity.h"
#include "foundation/serverApi.h"
#include "platform/log/log.h"
#include "platform/os/profile.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"
#include "platform/ui/control/button.h"
#include "platform/ui/nim_comp/windows_manager.h"
#include "platform/ui/shell/dialog_answers.h"

namespace {

constexpr UINT kPromptClosed = 8;

void WriteCloseSetting(const char16_t* key, const char16_t* value) {
  // A failed write still lets this close go ahead; the next close asks again.
  if (!WritePrivateProfileStringW(u"soft", key, value, CServerApi::Get().IniPath().c_str()))
    logkit::Warn("close prompt: cannot write [soft] {}={}", os::Utf16ToUtf8(key), os::Utf16ToUtf8(value));
}

}  // namespace

void DiskAllertWnd::Open(HWND owner) {
  if (ui::WindowImplBase* open = nim_comp::WindowsManager::GetInstance()->GetWindow(u"DiskAllertWnd", u"")) {
    open->ActiveWindow();
    return;
  }
  auto* prompt = new DiskAllertWnd();
  if (!prompt->Create(owner, u"", WS_POPUP | WS_VISIBLE, 0, true, ui::UiRect())) {
    logkit::Error("close prompt: cannot be made");
    delete prompt;
    return;
  }
  if (uishell::AnswersAreScripted()) {
    std::u16string answer = uishell::NextScriptedAnswer().value_or(u"btnCancel");
    uishell::RecordDialog({"window", u"DiskAllertWnd", u"", 0, answer});
    prompt->Answer(answer);
    return;
  }
  prompt->CenterWindow();
  prompt->ShowModalFake(owner);
}

void DiskAllertWnd::InitWindow() {
  opt_tray_ = dynamic_cast<ui::Option*>(FindControl(u"optTray"));
  opt_exit_ = dynamic_cast<ui::Option*>(FindControl(u"optExit"));
  chk_prompt_ = dynamic_cast<ui::CheckBox*>(FindControl(u"chkPrompt"));
  const bool exits = ReadSoftIniString(u"CloseWnd") == u"Yes";
  if (exits && opt_exit_) opt_exit_->Selected(true, false);
  if (!exits && opt_tray_) opt_tray_->Selected(true, false);
  if (!uishell::AnswersAreScripted()) ShowWindow(true, true);
  GetRoot()->AttachBubbledEvent(ui::kEventClick, ToWeakCallback([this](ui::EventArgs* args) { return OnClick(args); }));
}

bool DiskAllertWnd::OnClick(ui::EventArgs* args) {
  const std::u16string name = args && args->pSender ? args->pSender->GetName() : std::u16string();
  if (name == u"btnOK") {
    Confirm();
  } else if (name == u"btnCancel") {
    Close(kPromptClosed);
  }
  // "closebtn" is closed by the kit's standard buttons.
  return true;
}

void DiskAllertWnd::Confirm() {
  if (chk_prompt_ && chk_prompt_->IsSelected()) WriteCloseSetting(u"ShowExitMsg", u"No");
  const bool exits = opt_exit_ && opt_exit_->IsSelected();
  WriteCloseSetting(u"CloseWnd", exits ? u"Yes" : u"No");
  // Closed on both answers, before the owner acts on the answer.
  Close(kPromptClosed);
  ShowWindow(false, false);
  PostMessageW(GetOwner(), UM_CLOSE_CHOICE, exits ? 1 : 0, 0);
  logkit::Info("close prompt: answered {}", exits ? "exit" : "tray");
}

void DiskAllertWnd::Answer(const std::u16string& answer) {
  std::u16string choice = answer;
  const std::u16string tick = u"+chkPrompt";
  const bool ticked = choice.size() > tick.size() && choice.compare(choice.size() - tick.size(), tick.size(), tick) == 0;
  if (ticked) choice.resize(choice.size() - tick.size());
  if (choice == u"optTray" || choice == u"optExit") {
    ui::Option* option = choice == u"optExit" ? opt_exit_ : opt_tray_;
    if (option) option->Selected(true, false);
    if (chk_prompt_) chk_prompt_->Selected(ticked, false);
    Confirm();
    return;
  }
  if (choice != u"btnCancel" && choice != u"closebtn")
    logkit::Error("close prompt: scripted answer \"{}\" is none of its choices; cancelled", os::Utf16ToUtf8(answer));
  Close(kPromptClosed);
}
