#include "cef/peripheral/fennick_form.h"

#include "cef/peripheral/self_update.h"
#include "foundation/serverApi.h"
#include "platform/ui/control/box.h"

namespace {

constexpr DWORD kFennickStyle = 0x00CE0000;  // caption, system menu, thick frame, minimise

}  // namespace

FennickForm::FennickForm(std::u16string display_version) : display_version_(std::move(display_version)) {
  if (display_version_.size() > 49) display_version_.resize(49);
}

std::u16string FennickForm::GetWindowClassName() const { return kUpdaterWindowClass; }

void FennickForm::InitWindow() {
  if (ui::Control* version = FindControl(u"lbl_version")) version->SetText(u"版本号：" + display_version_);
  GetRoot()->AttachBubbledEvent(ui::kEventClick, ToWeakCallback([this](ui::EventArgs* args) { return OnClicked(args); }));
}

bool FennickForm::OnClicked(ui::EventArgs* args) {
  if (args->pSender && args->pSender->GetName() == u"btn_cancel") Close(8);
  return true;
}

FennickForm* ShowFennickForm(HWND main_window) {
  auto* form = new FennickForm(CServerApi::Get().version_show_w);
  if (!form->Create(main_window, kUpdaterWindowClass, kFennickStyle, 0, true)) {
    delete form;
    return nullptr;
  }
  form->CenterWindow();
  form->ShowModalFake(main_window);
  return form;
}
