// Start-up and shutdown of the UI-process engine on WebKitGTK.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/cef/cef_app.h"
#include "platform/cef/layer_constants.h"
#include "platform/cef/main_thread.h"
#include "platform/cef/message_codec.h"
#include "platform/cef/ui/engine_state.h"
#include "platform/cef/layer_log.h"
#include "platform/log/log.h"
#include "platform/os/module_file.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"

namespace cef_layer {

EngineState& Engine() {
  static auto* state = new EngineState();
  return *state;
}

namespace {

class Registrar : public CefSchemeRegistrar {
 public:
  bool AddCustomScheme(const CefString& scheme, int) override {
    schemes.push_back(scheme);
    return true;
  }
  std::vector<CefString> schemes;
};

std::string HostOf(const cef_string_t& windows_path) {
  if (windows_path.text.empty()) return {};
  auto host = os::HostPath(windows_path.text);
  if (!host) cef_layer::LayerWarn("engine: the path {} has no host form", os::Utf16ToUtf8(windows_path.text));
  return host.value_or(std::string());
}

void ApplySwitches(const CefRefPtr<CefCommandLine>& line) {
  EngineState& e = Engine();
  for (const CefString& name : line->SwitchOrder()) {
    std::string n = name.ToString();
    if (n == "disable-gpu" || n == "disable-gpu-compositing") {
      webkit_settings_set_hardware_acceleration_policy(e.settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    } else if (n == "no-proxy-server") {
      e.no_proxy = true;
    } else if (n == "ppapi-flash-version" || n == "ppapi-flash-path") {
      cef_layer::LayerInfo("engine: switch {} ignored (no plug-ins)", n);
    } else {
      cef_layer::LayerInfo("engine: switch {} recorded, not applied", n);
    }
  }
}

// The local catalogue server's own certificate, trusted for the hosts it
// serves; nothing else relaxes certificate checks.
void TrustConfiguredCertificate(WebKitWebContext* ctx) {
  std::string file = os::Setting("engine_trusted_certificate", "");
  std::string hosts = os::Setting("engine_trusted_hosts", "");
  if (file.empty() || hosts.empty()) return;
  GError* error = nullptr;
  GTlsCertificate* cert = g_tls_certificate_new_from_file(file.c_str(), &error);
  if (!cert) {
    cef_layer::LayerError("engine: cannot read the trusted certificate {}: {}", file, error ? error->message : "");
    g_clear_error(&error);
    return;
  }
  std::size_t start = 0;
  while (start <= hosts.size()) {
    std::size_t comma = hosts.find(',', start);
    std::string host = hosts.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!host.empty()) webkit_web_context_allow_tls_certificate_for_host(ctx, cert, host.c_str());
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  g_object_unref(cert);
}

void OnInitializeWebExtensions(WebKitWebContext* ctx, gpointer) {
  EngineState& e = Engine();
  webkit_web_context_set_web_extensions_directory(ctx, e.module_dir.c_str());
  CefRefPtr<CefListValue> extra = CefListValue::Create();
  if (e.app) {
    if (auto handler = e.app->GetBrowserProcessHandler()) handler->OnRenderProcessThreadCreated(extra);
  }
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&b, "{sv}", "layer-version", g_variant_new_uint32(kLayerVersion));
  g_variant_builder_add(&b, "{sv}", "log-file", g_variant_new_string(e.log_file.c_str()));
  g_variant_builder_add(&b, "{sv}", "program-folder", g_variant_new_string(e.program_dir.c_str()));
  g_variant_builder_add(&b, "{sv}", "render-extra-info", ListToVariantArray(extra));
  webkit_web_context_set_web_extensions_initialization_user_data(ctx, g_variant_builder_end(&b));
  cef_layer::LayerInfo("engine: web extensions from {}", e.module_dir);
}

}  // namespace

void ApplyNetworkConfiguration() {
  EngineState& e = Engine();
  if (!e.started || e.network_configured) return;
  e.network_configured = true;
  webkit_website_data_manager_set_persistent_credential_storage_enabled(e.data_manager, FALSE);
  webkit_website_data_manager_set_tls_errors_policy(e.data_manager, WEBKIT_TLS_ERRORS_POLICY_FAIL);
  if (e.no_proxy)
    webkit_website_data_manager_set_network_proxy_settings(e.data_manager, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(e.data_manager);
  webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
  if (!e.cache_dir.empty()) {
    std::string jar = e.cache_dir + "/Cookies";
    webkit_cookie_manager_set_persistent_storage(cookies, jar.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
}

void AfterCookieWrites(std::function<void()> work) {
  EngineState& e = Engine();
  if (e.pending_cookie_writes == 0) {
    work();
    return;
  }
  e.after_cookie_writes.push_back(std::move(work));
}

void CookieWriteFinished() {
  EngineState& e = Engine();
  if (e.pending_cookie_writes > 0) --e.pending_cookie_writes;
  if (e.pending_cookie_writes != 0) return;
  auto waiting = std::move(e.after_cookie_writes);
  e.after_cookie_writes.clear();
  for (auto& w : waiting) w();
}

}  // namespace cef_layer

using cef_layer::Engine;

bool CefInitialize(const CefMainArgs&, const CefSettings& settings, CefRefPtr<CefApp> app, void*) {
  cef_layer::EngineState& e = Engine();
  if (e.started) return true;
  cef_layer::MarkMainThread();
  if (!gtk_init_check(nullptr, nullptr)) {
    cef_layer::LayerError("engine: GTK cannot open a display");
    return false;
  }
  e.module_dir = os::ProgramHostDir() + "/cef";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(e.module_dir + "/" + cef_layer::kModuleFileName, ec)) {
    cef_layer::LayerError("engine: the web-process module {} is missing", e.module_dir + "/" + cef_layer::kModuleFileName);
    return false;
  }
  e.program_dir = os::Utf16ToUtf8(os::WindowsPath(e.module_dir.substr(0, e.module_dir.find_last_of('/') + 1)));
  e.app = app;

  cef_layer::Registrar registrar;
  if (app) app->OnRegisterCustomSchemes(&registrar);
  CefRefPtr<CefCommandLine> line = CefCommandLine::GetGlobalCommandLine();
  if (app) app->OnBeforeCommandLineProcessing(CefString(), line);

  e.cache_dir = cef_layer::HostOf(settings.cache_path);
  e.log_file = cef_layer::HostOf(settings.log_file);
  cef_layer::OpenLayerLog(e.log_file);
  std::string cache = e.cache_dir.empty() ? std::string() : e.cache_dir + "/cache";
  e.data_manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
      WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", e.cache_dir.empty() ? nullptr : e.cache_dir.c_str(),
      "base-cache-directory", cache.empty() ? nullptr : cache.c_str(), nullptr));
  e.context = webkit_web_context_new_with_website_data_manager(e.data_manager);
  if (!e.context) {
    cef_layer::LayerError("engine: the web context cannot be made");
    g_clear_object(&e.data_manager);
    e.app = nullptr;
    return false;
  }
  webkit_web_context_set_sandbox_enabled(e.context, settings.no_sandbox ? FALSE : TRUE);
  webkit_web_context_set_cache_model(e.context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  const char* languages[] = {"zh-CN", nullptr};
  webkit_web_context_set_preferred_languages(e.context, languages);
  g_signal_connect(e.context, "initialize-web-extensions", G_CALLBACK(cef_layer::OnInitializeWebExtensions), nullptr);
  g_signal_connect(e.context, "download-started", G_CALLBACK(cef_layer::OnDownloadStarted), nullptr);
  cef_layer::TrustConfiguredCertificate(e.context);

  e.settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(e.settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(e.settings, TRUE);
  webkit_settings_set_enable_page_cache(e.settings, FALSE);
  cef_layer::ApplySwitches(line);

  e.started = true;
  cef_layer::LayerInfo("engine: started (data {}, module {})", e.cache_dir, e.module_dir);
  if (app) {
    if (auto handler = app->GetBrowserProcessHandler()) handler->OnContextInitialized();
  }
  return true;
}

void CefShutdown() {
  cef_layer::EngineState& e = Engine();
  if (!e.started) return;
  cef_layer::DestroyAllViews();
  cef_layer::ResetCookieManager();
  g_clear_object(&e.settings);
  g_clear_object(&e.context);
  g_clear_object(&e.data_manager);
  e.app = nullptr;
  e.started = false;
  e.network_configured = false;
  e.no_proxy = false;
  e.pending_cookie_writes = 0;
  e.after_cookie_writes.clear();
  cef_layer::LayerInfo("engine: shut down");
  cef_layer::OpenLayerLog(std::string());
}
