// ClientApp, browser-process side.
#include "browser/client_app.h"

#include "browser/catalogue_origins.h"
#include "platform/cef/cef_cookie.h"

void ClientApp::OnBeforeCommandLineProcessing(const CefString& process_type, CefRefPtr<CefCommandLine> command_line) {
  if (!process_type.empty() || !command_line) return;
  command_line->AppendSwitchWithValue(CefString("ppapi-flash-version"), CefString("20.0.0.228"));
  command_line->AppendSwitchWithValue(CefString("ppapi-flash-path"), CefString("PepperFlash\\pepflashplayer.dll"));
  command_line->AppendSwitch(CefString("process-per-site"));
  command_line->AppendSwitch(CefString("disable-gpu"));
  command_line->AppendSwitch(CefString("disable-gpu-compositing"));
  command_line->AppendSwitch(CefString("no-proxy-server"));
}

void ClientApp::OnRegisterCustomSchemes(CefSchemeRegistrar*) {
  cookieable_schemes_.push_back(CefString("http"));
  cookieable_schemes_.push_back(CefString("https"));
}

void ClientApp::OnContextInitialized() {
  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  if (manager) manager->SetSupportedSchemes(cookieable_schemes_, true, nullptr);
}

void ClientApp::OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) {
  if (!extra_info) return;
  CefRefPtr<CefListValue> origins = CefListValue::Create();
  for (const std::string& origin : browser::CatalogueOrigins()) origins->SetString(origins->GetSize(), CefString(origin));
  extra_info->SetList(extra_info->GetSize(), origins);
}
