// The update list and the update badge: the scanner's start-up, what a
// finished scan changes, and the natives of the installed programs and the
// ignore list. The work itself is the installed-software library's
// (cef/installed/update_list_pages.h); this file ties it to the window.
#include <fmt/printf.h>

#include "cef/common/program_identity.h"
#include "cef/installed/avoid_update_config.h"
#include "cef/installed/ignore_update_config.h"
#include "cef/installed/install_ravuzuz.h"
#include "cef/installed/update_list_pages.h"
#include "cef/main_window/cef_form.h"
#include "cef/main_window/native_params.h"
#include "foundation/string_utils.h"
#include "platform/log/log.h"
#include "platform/os/text.h"
#include "platform/ui/base/framework_thread.h"
#include "platform/ui/control/button.h"

namespace {

// A page's params text the way these natives read it: through the system
// code page, as the pages have always been answered.
std::u16string ParamsThroughCodePage(const std::string& params) { return os::AnsiToUtf16(Utf8ToAnsi(params)); }

std::string ResultJson(bool result) {
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetBool(u"result", result);
  return CefValueToJson(answer);
}

}  // namespace

void CefForm::StartInstalledServices(HWND) {
  CInstallRavuZuz::GetInstance()->Start();
  CIgnoreUpdateConfig* ignore = CIgnoreUpdateConfig::GetInstance();
  ignore->FilePath();
  ignore->Load();
}

void CefForm::FetchUpdateExemptionList(HWND) {
  // The last start-up step, so nothing waits for it; its request is short.
  CAvoidUpdateConfigMgr::GetInstance()->Load();
}

void CefForm::OnSoftScanDone(WPARAM, LPARAM) {
  // The badge follows the rebuilt list, which honours the exemption and
  // ignore lists even when the scan finished before they were loaded.
  nbase::ThreadManager::PostTask(kMiscThreadId, ToWeakCallback([this] { BuildUpdateList(); }));
  if (cef_control_ && cef_control_->IsVisible() && cef_control_->GetURL() == CatalogueHome()) CallRefreshIndex();
}

void CefForm::BuildUpdateList() {
  int count = RebuildStoredUpdateList();
  if (count < 0) return;  // no good scan in this run yet
  nbase::ThreadManager::PostTask(kUiThreadId, ToWeakCallback([this, count] { ShowUpdateCount(count); }));
}

void CefForm::RefreshUpdateCount() { ShowUpdateCount(CountCurrentUpdates()); }

void CefForm::ShowUpdateCount(int count) {
  logkit::Info("main window: update badge {}", count);
  ShowCountBadge(lbl_need_update_count_, count);
  ShowCountBadge(lbl_need_update_count1_, count);
}

void CefForm::ShowCountBadge(ui::Label* badge, int count) {
  if (!badge) return;
  if (count <= 0) {
    badge->SetVisible(false);
    return;
  }
  const bool small = count < 10;
  badge->SetBkImage(small ? u"file='./skin/images/img_red_dot.png'" : u"file='./skin/images/img_red_dot_big.png'");
  badge->SetFixedWidth(small ? 16 : 30);
  badge->SetText(os::Utf8ToUtf16(fmt::sprintf("%d", count)));
  badge->SetVisible(true);
}

bool CefForm::SetIgnoreFromPage(const std::u16string& params) {
  bool result = IgnoreUpdateFromPage(params);
  RefreshUpdateCount();
  return result;
}

void CefForm::DeleteIgnoreFromPage(const std::u16string& params) {
  RestoreUpdateFromPage(params);
  RefreshUpdateCount();
}

void CefForm::NativeGetSoftList(const std::string&, CppReplyCallback reply) {
  reply(true, os::Utf16ToUtf8(SoftListForPage()));
}

void CefForm::NativeGetUpdateList(const std::string&, CppReplyCallback reply) {
  reply(true, os::Utf16ToUtf8(UpdateListForPage()));
}

void CefForm::NativeCheckSoftInstall(const std::string& params, CppReplyCallback reply) {
  std::u16string json = ParamsThroughCodePage(params);
  CInstallRavuZuz::GetInstance()->CheckInstalledByName(json);
  reply(true, os::Utf16ToUtf8(json));
}

void CefForm::NativeGetAutoUpdateList(const std::string&, CppReplyCallback reply) {
  reply(true, os::Utf16ToUtf8(AutoUpdateListForPage()));
}

void CefForm::NativeSetIgnoreSoft(const std::string& params, CppReplyCallback reply) {
  reply(true, ResultJson(SetIgnoreFromPage(ParamsThroughCodePage(params))));
}

void CefForm::NativeGetIgnoreSoft(const std::string&, CppReplyCallback reply) {
  std::u16string json;
  CIgnoreUpdateConfig::GetInstance()->ToJson(json);
  reply(true, os::Utf16ToUtf8(json));
}

void CefForm::NativeDeleteIgnoreSoft(const std::string& params, CppReplyCallback reply) {
  DeleteIgnoreFromPage(ParamsThroughCodePage(params));
  reply(true, ResultJson(true));
}

CppFunction CefForm::GetSoftListNative() { return WeakNative(&CefForm::NativeGetSoftList); }
CppFunction CefForm::GetUpdateListNative() { return WeakNative(&CefForm::NativeGetUpdateList); }
CppFunction CefForm::CheckSoftInstallNative() { return WeakNative(&CefForm::NativeCheckSoftInstall); }
CppFunction CefForm::GetAutoUpdateListNative() { return WeakNative(&CefForm::NativeGetAutoUpdateList); }
CppFunction CefForm::SetIgnoreSoftNative() { return WeakNative(&CefForm::NativeSetIgnoreSoft); }
CppFunction CefForm::GetIgnoreSoftNative() { return WeakNative(&CefForm::NativeGetIgnoreSoft); }
CppFunction CefForm::DeleteIgnoreSoftNative() { return WeakNative(&CefForm::NativeDeleteIgnoreSoft); }
