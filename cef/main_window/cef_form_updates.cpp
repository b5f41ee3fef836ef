// The update list and the update badge: the scanner's start-up, what a
// finished scan changes, the stored update list "updatelist.dat", and the
// natives of the installed programs and the ignore list.
#include <fmt/printf.h>

#include "cef/common/program_identity.h"
#include "cef/installed/avoid_update_config.h"
#include "cef/installed/ignore_update_config.h"
#include "cef/installed/install_ravuzuz.h"
#include "cef/installed/json_read.h"
#include "cef/main_window/cef_form.h"
#include "cef/main_window/native_params.h"
#include "foundation/PvJsonEx.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "platform/log/log.h"
#include "platform/os/files.h"
#include "platform/os/text.h"
#include "platform/ui/base/framework_thread.h"
#include "platform/ui/control/button.h"

namespace {

constexpr char16_t kSmallDot[] = u"file='./skin/images/img_red_dot.png'";
constexpr char16_t kBigDot[] = u"file='./skin/images/img_red_dot_big.png'";
constexpr int kSmallDotWidth = 16;
constexpr int kBigDotWidth = 30;

std::u16string UpdateListPath() { return GetExeDir() + u"data\\ravuzuz\\updatelist.dat"; }

// A page's params text the way the ignore natives read it: through the
// system code page, as the pages have always been answered.
std::u16string ParamsThroughCodePage(const std::string& params) { return os::AnsiToUtf16(Utf8ToAnsi(params)); }

// The stored update list, for the time before this run's first scan.
std::u16string StoredUpdateList() {
  std::u16string json;
  if (!ReadUpdateList(json)) return {};
  return json;
}

// The first element of a page's {"softList":[…]}; nullptr when there is none.
PvJsonEx::Value* FirstPageEntry(PvJsonEx::Document& request, const std::u16string& params) {
  if (params.empty() || !request.Parse(params)) return nullptr;
  return installed::FirstElement(installed::MemberOf(request, u"softList"));
}

}  // namespace

void CefForm::StartInstalledServices(HWND) {
  CInstallRavuZuz::GetInstance()->Start();
  CIgnoreUpdateConfig* ignore = CIgnoreUpdateConfig::GetInstance();
  ignore->FilePath();
  ignore->Load();
}

void CefForm::FetchUpdateExemptionList(HWND) {
  // The last start-up step: nothing waits for it, and its request is short.
  CAvoidUpdateConfigMgr::GetInstance()->Load();
}

void CefForm::OnSoftScanDone(WPARAM, LPARAM) {
  // The badge follows the rebuilt list, which honours the exemption and
  // ignore lists even when the scan finished before they were loaded.
  nbase::ThreadManager::PostTask(kMiscThreadId, ToWeakCallback([this] { BuildUpdateList(); }));
  if (cef_control_ && cef_control_->IsVisible() && cef_control_->GetURL() == CatalogueHome()) CallRefreshIndex();
}

void CefForm::BuildUpdateList() {
  CAvoidUpdateConfigMgr::GetInstance()->Load();
  std::u16string list;
  int count = CInstallRavuZuz::GetInstance()->RecountUpdates(true, list);
  // No good scan in this run yet: the stored list stays as the last run left it.
  if (count < 0) return;
  const std::u16string path = UpdateListPath();
  if (count > 0) {
    PvJsonEx::Document document;
    if (document.Parse(list) && !document.SaveFile(path)) logkit::Warn("update list: updatelist.dat not written");
  } else {
    PvJsonEx::Document stored;
    if (os::PathExists(path) && stored.LoadUtf8File(path)) os::WriteFileAtomically(path, {});
  }
  nbase::ThreadManager::PostTask(kUiThreadId, ToWeakCallback([this, count] { ShowUpdateCount(count); }));
}

void CefForm::RefreshUpdateCount() {
  std::u16string result = CInstallRavuZuz::GetInstance()->GetScanResult();
  std::u16string list;
  ShowUpdateCount(result.empty() ? 0 : CInstallRavuZuz::CountUpdates(result, true, list));
}

void CefForm::ShowUpdateCount(int count) {
  for (ui::Label* badge : {lbl_need_update_count_, lbl_need_update_count1_}) {
    if (!badge) continue;
    if (count <= 0) {
      badge->SetVisible(false);
      continue;
    }
    badge->SetBkImage(count < 10 ? kSmallDot : kBigDot);
    badge->SetFixedWidth(count < 10 ? kSmallDotWidth : kBigDotWidth);
    badge->SetText(os::Utf8ToUtf16(fmt::sprintf("%d", count)));
    badge->SetVisible(true);
  }
}

bool CefForm::SetIgnoreFromPage(const std::u16string& params) {
  PvJsonEx::Document request;
  PvJsonEx::Value* entry = FirstPageEntry(request, params);
  if (params.empty() || !request.root()) return false;
  bool result = false;
  if (entry) {
    result = CIgnoreUpdateConfig::GetInstance()->SetIgnore(installed::TextOf(*entry, u"softid"),
                                                           installed::TextOf(*entry, u"version"),
                                                           static_cast<int>(installed::IntegerOf(*entry, u"allver")));
  }
  RefreshUpdateCount();
  return result;
}

void CefForm::DeleteIgnoreFromPage(const std::u16string& params) {
  PvJsonEx::Document request;
  PvJsonEx::Value* entry = FirstPageEntry(request, params);
  if (!request.root()) return;
  if (entry) CIgnoreUpdateConfig::GetInstance()->RemoveIgnore(installed::TextOf(*entry, u"softid"));
  RefreshUpdateCount();
}

void CefForm::NativeGetSoftList(const std::string&, CppReplyCallback reply) {
  std::u16string result = CInstallRavuZuz::GetInstance()->GetScanResult();
  reply(true, os::Utf16ToUtf8(result.empty() ? StoredUpdateList() : result));
}

void CefForm::NativeGetUpdateList(const std::string&, CppReplyCallback reply) {
  std::u16string result = CInstallRavuZuz::GetInstance()->GetScanResult();
  if (result.empty()) {
    reply(true, os::Utf16ToUtf8(StoredUpdateList()));
    return;
  }
  std::u16string list;
  CInstallRavuZuz::CountUpdates(result, true, list);
  reply(true, os::Utf16ToUtf8(list));
}

void CefForm::NativeCheckSoftInstall(const std::string& params, CppReplyCallback reply) {
  std::u16string json = ParamsThroughCodePage(params);
  CInstallRavuZuz::GetInstance()->CheckInstalledByName(json);
  reply(true, os::Utf16ToUtf8(json));
}

void CefForm::NativeGetAutoUpdateList(const std::string&, CppReplyCallback reply) {
  PvJsonEx::Document list;
  std::u16string path = GetAppDir() + u"\\data\\ravuzuz\\usercheckupdatelist.dat";
  reply(true, os::PathExists(path) && list.LoadFile(path) ? os::Utf16ToUtf8(list.Serialize()) : std::string());
}

void CefForm::NativeSetIgnoreSoft(const std::string& params, CppReplyCallback reply) {
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetBool(u"result", SetIgnoreFromPage(ParamsThroughCodePage(params)));
  reply(true, CefValueToJson(answer));
}

void CefForm::NativeGetIgnoreSoft(const std::string&, CppReplyCallback reply) {
  std::u16string json;
  CIgnoreUpdateConfig::GetInstance()->ToJson(json);
  reply(true, os::Utf16ToUtf8(json));
}

void CefForm::NativeDeleteIgnoreSoft(const std::string& params, CppReplyCallback reply) {
  DeleteIgnoreFromPage(ParamsThroughCodePage(params));
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetBool(u"result", true);
  reply(true, CefValueToJson(answer));
}

CppFunction CefForm::GetSoftListNative() { return WeakNative(&CefForm::NativeGetSoftList); }
CppFunction CefForm::GetUpdateListNative() { return WeakNative(&CefForm::NativeGetUpdateList); }
CppFunction CefForm::CheckSoftInstallNative() { return WeakNative(&CefForm::NativeCheckSoftInstall); }
CppFunction CefForm::GetAutoUpdateListNative() { return WeakNative(&CefForm::NativeGetAutoUpdateList); }
CppFunction CefForm::SetIgnoreSoftNative() { return WeakNative(&CefForm::NativeSetIgnoreSoft); }
CppFunction CefForm::GetIgnoreSoftNative() { return WeakNative(&CefForm::NativeGetIgnoreSoft); }
CppFunction CefForm::DeleteIgnoreSoftNative() { return WeakNative(&CefForm::NativeDeleteIgnoreSoft); }
