#include "cef/peripheral/about_form.h"

#include "foundation/catalogueUrl.h"
#include "foundation/serverApi.h"
#include "platform/log/log.h"
#include "platform/os/shell_execute.h"
#include "platform/os/text.h"
#include "platform/ui/control/box.h"

std::u16string AboutPageUrl(const std::u16string& button_name) {
  const char16_t* page = nullptr;
  if (button_name == u"btn_website") page = u"/";
  else if (button_name == u"btn_user") page = u"/quellora/userlicense.html";
  else if (button_name == u"btn_privacy") page = u"/quellora/privacypolicy.html";
  if (!page) return std::u16string();
  return GetCatalogueBaseUrl() + page;
}

void AboutForm::InitWindow() {
  ui::Control* version = FindControl(u"version");
  ui::Control* soft_name = FindControl(u"soft_name");
  // The system-code-page copy of the display version, widened.
  if (version) version->SetText(u"version：" + os::AnsiToUtf16(CServerApi::Get().version_show));
  if (soft_name) soft_name->SetText(u"岚柏软件管家");
  GetRoot()->AttachBubbledEvent(ui::kEventClick, ToWeakCallback([this](ui::EventArgs* args) { return OnClicked(args); }));
}

bool AboutForm::OnClicked(ui::EventArgs* args) {
  if (!args->pSender) return true;
  std::u16string url = AboutPageUrl(args->pSender->GetName());
  if (url.empty()) return true;
  auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) logkit::Warn("about: the page {} could not be opened ({})", os::Utf16ToUtf8(url), result);
  return true;
}
