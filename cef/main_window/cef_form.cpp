// The main window as a frame: construction, the controls of its layout,
// InitWindow in its order, and the start-up of the services on MiscThread.
#include "cef/main_window/cef_form.h"

#include "browser/catalogue_origins.h"
#include "browser/cef_manager.h"
#include "cef/common/program_identity.h"
#include "cef/main_window/bitmap_control.h"
#include "cef/main_window/program_icon.h"
#include "foundation/catalogueUrl.h"
#include "foundation/detachedWorker.h"
#include "foundation/serverApi.h"
#include "foundation/string_utils.h"
#include "platform/log/log.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "platform/ui/base/framework_thread.h"
#include "platform/ui/control/box.h"
#include "platform/ui/control/button.h"
#include "platform/ui/control/progress.h"
#include "platform/ui/control/rich_edit.h"
#include "platform/ui/shell/win_shell.h"
#include "platform/ui/window/win_api.h"

namespace {

constexpr int kOpenDownloadDialogDelayMs = 5000;

template <typename T>
T* Find(ui::Window* window, const char16_t* name) {
  return dynamic_cast<T*>(window->FindControl(name));
}

// The host part ("host[:port]") of an origin or URL; empty when it has none.
std::u16string HostOf(const std::string& url) {
  std::string origin = browser::OriginOf(url);
  std::size_t start = origin.find("://");
  return start == std::string::npos ? std::u16string() : os::Utf8ToUtf16(origin.substr(start + 3));
}

bool IsDecimalNumber(const std::u16string& text) {
  if (text.empty()) return false;
  for (char16_t c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

}  // namespace

CefForm::CefForm(const std::u16string& start_text) {
  // The catalogue root, normalised once: every later comparison of URLs
  // (home page, tab pages) is against texts built from it.
  std::string origin = browser::OriginOf(os::Utf16ToUtf8(GetCatalogueBaseUrl()));
  catalogue_root_ = os::Utf8ToUtf16(origin) + u"/";
  logkit::Info("启动程序");
  CServerApi::Get().ReportLog(2, 5, Utf8ToAnsi("启动程序"), false);
  ParseStartArguments(start_text);
}

CefForm::~CefForm() = default;

std::u16string CefForm::GetWindowClassName() const { return kMainWindowClass; }

void CefForm::ParseStartArguments(const std::u16string& start_text) {
  start_download_ = GetCmdLineParam(u"-download", start_text);
  start_page_ = GetCmdLineParam(u"-page", start_text);
  nbase::ThreadManager::PostDelayedTask(
      kUiThreadId, ToWeakCallback([this, start_text] { OpenDownloadDialog(start_text); }),
      nbase::TimeDelta::FromMilliseconds(kOpenDownloadDialogDelayMs));
}

ui::Control* CefForm::CreateControl(const std::u16string& class_name) {
  if (class_name == u"CefControl") return ui::CreateCefControl(class_name);
  if (class_name == u"BitmapControl") return new BitmapControl();
  return nullptr;
}

LRESULT CefForm::OnNcActivate(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
  // Always handled: no default non-client painting, also while minimised.
  handled = TRUE;
  return wparam == 0 ? TRUE : FALSE;
}

void CefForm::InitWindow() {
  AddClipboardFormatListener(GetHWND());
  FindFrameControls();
  vbox_loading_->SetVisible(true);
  ShowFirstLoadingFrame();
  InitUninstallPane();
  StartHotWords(GetHWND());
  nbase::ThreadManager::PostTask(kMiscThreadId, [window = GetHWND()] { StartServices(window); });
  edit_search_ = Find<ui::RichEdit>(this, u"edit_search");
  edit_search_def_ = Find<ui::OptionBox>(this, u"edit_search_def");
  lbl_search_ = Find<ui::Label>(this, u"lbl_search");
  lbl_search_info_ = Find<ui::Label>(this, u"lbl_search_info");
  AttachCallbacks();
  SetChannelCookies();
  LoadStartPage();
  cef_control_dev_->SetVisible(false);
  main_head_box_ = Find<ui::HBox>(this, u"main_head_box");
  main_uninstall_head_box_ = Find<ui::HBox>(this, u"main_uninstall_head_box");
  if (ui::Control* back = FindControl(u"btn_back")) back->SetEnabled(false);
  current_tab_ = kTabRecommend;
  btn_menu_ = FindControl(u"btn_menu");
  if (btn_menu_) btn_menu_->AttachClick(ToWeakCallback([this](ui::EventArgs* args) { return ShowMainMenu(args); }));
  SetProgramIcon();
  StartDetachedWorker([window = GetHWND()] { NetworkQualityThread(window); });
  ListenForStopSignals();
  logkit::Info("main window: ready");
}

void CefForm::FindFrameControls() {
  main_tab_ = Find<ui::TabBox>(this, u"main_tab");
  lbl_loading_ = Find<ui::Label>(this, u"lbl_loading");
  weak_network_alert_ = Find<ui::VBox>(this, u"weak_network_alert");
  vbox_loading_ = Find<ui::VBox>(this, u"vbox_loading");
  main_clean_ = Find<ui::VBox>(this, u"main_clean");
  lbl_need_update_count_ = Find<ui::Label>(this, u"lbl_need_update_count");
  lbl_need_update_count1_ = Find<ui::Label>(this, u"lbl_need_update_count1");
  lbl_down_count_ = Find<ui::Label>(this, u"lbl_down_count");
  btn_down_ = FindControl(u"btn_down");
  btn_down1_ = FindControl(u"btn_down1");
  if (btn_down1_) btn_down1_->SetAlpha(0);
  download_circleprogress_ = Find<ui::CircleProgress>(this, u"download_circleprogress");
}

void CefForm::AttachCallbacks() {
  GetRoot()->AttachBubbledEvent(ui::kEventClick, ToWeakCallback([this](ui::EventArgs* args) { return OnClick(args); }));
  GetRoot()->AttachBubbledEvent(ui::kEventSelect, ToWeakCallback([this](ui::EventArgs* args) { return OnSelect(args); }));
  if (edit_search_) {
    auto on_search_box = ToWeakCallback([this](ui::EventArgs* args) { return OnSearchBoxEvent(args); });
    edit_search_->AttachSetFocus(on_search_box);
    edit_search_->AttachTextChange(on_search_box);
  }
  cef_control_ = dynamic_cast<ui::CefControlBase*>(FindControl(u"cef_control"));
  cef_control_dev_ = dynamic_cast<ui::CefControlBase*>(FindControl(u"cef_control_dev"));
  btn_dev_tool_ = FindControl(u"btn_dev_tool");
  cef_control_->SetAfterCreatedCallback(
      ToWeakCallback([this](CefRefPtr<CefBrowser> browser) { RegisterNatives(browser); }));
  cef_control_->SetLoadStartCallback(ToWeakCallback([this] { OnLoadStart(); }));
  cef_control_->SetLoadEndCallback(ToWeakCallback([this](int status) { OnLoadEnd(status); }));
  cef_control_->SetHandOutCallback(ToWeakCallback([this](const std::string& url) { OpenInDesktopBrowser(url); }));
}

void CefForm::SetChannelCookies() {
  // Server API, download API, catalogue, and the maker's cookie domain.
  ServiceSettings services = CServerApi::Get().Services();
  std::u16string catalogue_host = HostOf(os::Utf16ToUtf8(catalogue_root_));
  std::u16string download_api_host =
      os::Utf8ToUtf16(os::Setting("download_api_host", os::Utf16ToUtf8(catalogue_host)));
  const std::u16string hosts[] = {HostOf(services.api_base_url), download_api_host, catalogue_host,
                                  os::Utf8ToUtf16(os::Setting("cookie_domain", ".orlenmark.com"))};
  for (const std::u16string& host : hosts) CefManager::GetInstance()->SetCookies({}, host);
}

void CefForm::LoadStartPage() {
  std::u16string url = CatalogueHome();
  // A download value that is not a decimal soft id loads the plain start page.
  if (IsDecimalNumber(start_download_)) url += start_download_ + (start_page_ == u"popad" ? u".html?ad" : u".html");
  cef_control_->LoadURL(url);
}

void CefForm::SetProgramIcon() {
  if (HICON icon = LoadProgramIcon(32)) SendMessageW(GetHWND(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

void CefForm::StartServices(HWND window) {
  // The download manager comes before anything that can wait on the
  // network, so that a download started on the start page reports progress.
  StartIconWorker(window);
  StartDownloadManager(window);
  StartInstalledServices(window);
  StartHotWords(window);
  StartUninstallManager(window);
  FetchUpdateExemptionList(window);
}
