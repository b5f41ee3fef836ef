// The page natives: what the catalogue pages ask the program for, registered
// on the catalogue browser, and the natives of the window itself.
//
// Registration: RegisterNatives holds one line per name, in the order the
// pages have always seen them. A native whose work belongs to another file
// is made by that file's `...Native()` method; until it is built, that
// method gives a null function and the name stays unregistered, so the page
// gets the bridge's own "Function does not exist." reply (pages cope with it).
#include "cef/main_window/cef_form.h"

#include "browser/catalogue_origins.h"
#include "cef/main_window/native_params.h"
#include "foundation/PvJsonEx.h"
#include "foundation/serverApi.h"
#include "foundation/string_utils.h"
#include "platform/log/log.h"
#include "platform/os/shell_execute.h"
#include "platform/os/text.h"
#include "platform/ui/nim_comp/toast.h"

namespace {

constexpr int kToastDurationMs = 3000;
constexpr int kInterfaceVersion = 8;

}  // namespace

CppFunction CefForm::WeakNative(NativeMethod method) {
  return ToWeakCallback([this, method](const std::string& params, CppReplyCallback reply) {
    (this->*method)(params, std::move(reply));
  });
}

void CefForm::RegisterNative(const std::u16string& name, CppFunction native) {
  if (!native || !cef_control_) return;
  cef_control_->RegisterCppFunction(name, std::move(native), false);
}

void CefForm::RegisterNatives(CefRefPtr<CefBrowser>) {
  RegisterNative(u"GetSoftList", GetSoftListNative());
  RegisterNative(u"DownloadFile", DownloadFileNative());
  RegisterNative(u"GetSoftState", GetSoftStateNative());
  RegisterNative(u"getupdatelist", GetUpdateListNative());
  RegisterNative(u"getServiceid", WeakNative(&CefForm::NativeGetServiceId));
  RegisterNative(u"report", WeakNative(&CefForm::NativeReport));
  RegisterNative(u"GetAutoUpdateList", GetAutoUpdateListNative());
  RegisterNative(u"checksoftinstall", CheckSoftInstallNative());
  RegisterNative(u"cancelinstall", CancelInstallNative());
  RegisterNative(u"runapp", RunAppNative());
  RegisterNative(u"swiper", SwiperNative());
  RegisterNative(u"GetInterfaceVer", WeakNative(&CefForm::NativeGetInterfaceVer));
  RegisterNative(u"selecttab", WeakNative(&CefForm::NativeSelectTab));
  RegisterNative(u"openurl", WeakNative(&CefForm::NativeOpenUrl));
  RegisterNative(u"SetIgnoreSoft", SetIgnoreSoftNative());
  RegisterNative(u"GetIgnoreSoft", GetIgnoreSoftNative());
  RegisterNative(u"DeleteIgnoreSoft", DeleteIgnoreSoftNative());
  RegisterNative(u"feedbacktype", FeedbackTypeNative());
}

void CefForm::RegisterShowMessageBox() {
  RegisterNative(u"ShowMessageBox", WeakNative(&CefForm::NativeShowMessageBox));
}

void CefForm::NativeGetServiceId(const std::string&, CppReplyCallback reply) {
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetString(u"sevid", os::Utf8ToUtf16(CServerApi::Get().uuid));
  reply(true, CefValueToJson(answer));
}

void CefForm::NativeReport(const std::string& params, CppReplyCallback reply) {
  PvJsonEx::Document request;
  request.Parse(os::AnsiToUtf16(Utf8ToAnsi(params)));
  if (!request.root() || request.root()->type() != PvJsonEx::TypeObject) return;
  auto present = [](int type) { return type != PvJsonEx::TypeNone && type != PvJsonEx::TypeNull; };
  if (!present(request[u"name"].GetType()) || !present(request[u"data"].GetType())) return;
  const char16_t* text = request[u"data"].GetString();
  std::u16string data = text ? text : u"";
  for (char16_t& c : data) {
    if (c == u'=') c = u'#';
    if (c == u'&') c = u'*';
  }
  // The data go into the detail as a JSON string, escaped, so that a quote
  // or a backslash in them cannot break the detail's JSON.
  PvJsonEx::Document detail;
  detail[u"data"].SetString(data);
  CServerApi::Get().ReportLog(9, 0, os::Utf16ToAnsi(detail.Serialize()), false);
  reply(true, "true");
}

void CefForm::NativeGetInterfaceVer(const std::string& params, CppReplyCallback reply) {
  ParseJsonToCefDictionary(params)->GetInt(u"type");
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetInt(u"ver", kInterfaceVersion);
  reply(true, CefValueToJson(answer));
}

void CefForm::NativeSelectTab(const std::string& params, CppReplyCallback reply) {
  CefRefPtr<CefDictionaryValue> request = ParseJsonToCefDictionary(params);
  int index = request->GetInt(u"id");
  std::u16string url = request->GetString(u"url").ToString16();
  const MainTab* tab = MainTabAt(index);
  if (tab && tab->id != kTabUninstall) {
    // A page may name the page to show, but only one of the catalogue's.
    if (!url.empty() && !browser::IsCatalogueOrigin(os::Utf16ToUtf8(url))) url.clear();
    SwitchTab(tab->id, url);
  }
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetBool(u"result", true);
  reply(true, CefValueToJson(answer));
}

void CefForm::NativeOpenUrl(const std::string& params, CppReplyCallback reply) {
  std::string url = ParseJsonToCefDictionary(params)->GetString(u"url").ToString();
  reply(true, OpenInDesktopBrowser(url) ? "true" : "false");
}

bool CefForm::OpenInDesktopBrowser(const std::string& url) {
  // Only web addresses: a page must not make the shell open a file or run a program.
  if (browser::OriginOf(url).empty()) {
    logkit::Warn("main window: openurl refused \"{}\"", url);
    return false;
  }
  std::u16string target = os::AnsiToUtf16(Utf8ToAnsi(url));
  HINSTANCE result = ShellExecuteW(nullptr, u"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

void CefForm::NativeShowMessageBox(const std::string& params, CppReplyCallback reply) {
  nim_comp::Toast::ShowToast(os::Utf8ToUtf16(params), kToastDurationMs, GetHWND());
  CefRefPtr<CefDictionaryValue> answer = CefDictionaryValue::Create();
  answer->SetString(u"message", u"Success.");
  reply(true, CefValueToJson(answer));
}
