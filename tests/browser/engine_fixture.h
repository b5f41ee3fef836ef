// The real engine for a test process: WebKitGTK under the test display, the
// web-process module from the program folder, a local HTTPS server whose
// certificate the engine trusts, and a browser client that hands page calls
// to a bridge and records what arrives.
#pragma once

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browser/cef_js_bridge.h"
#include "browser/cef_manager.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_json.h"
#include "platform/cef/cef_task.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "tests/support/free_port.h"
#include "tests/support/https_server.h"
#include "tests/support/main_loop.h"
#include "tests/support/own_display.h"
#include "tests/support/program_folder.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

// What WebKit needs under Xvfb in tests. As root nothing more is needed: the
// engine runs WebKit without its sandbox (the program's no_sandbox).
inline void SetWebKitTestEnvironment() {
  UseOwnDisplay();
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
}

struct EngineWorld {
  TempDir data;
  // The world's program folder (the build's runtime linked in).
  TempDir program;
  TempDir site;
  TempDir certs;
  std::unique_ptr<HttpsServer> server;
  // The same pages on another port of the catalogue's host: another origin.
  std::unique_ptr<HttpsServer> other_port;
  // A catalogue origin on a port where nothing listens (connections refused).
  RefusedPort dead;
  int dead_port = -1;
  bool started = false;

  std::string Catalogue(const std::string& path) const { return server->Url("127.0.0.1", path); }
  std::string Foreign(const std::string& path) const { return server->Url("localhost", path); }
  std::string OtherPort(const std::string& path) const { return other_port->Url("127.0.0.1", path); }
  std::string DeadCatalogue(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(dead_port) + path;
  }
};

inline EngineWorld& World() {
  static auto* world = new EngineWorld();
  return *world;
}

// Starts the engine once per test process (the program starts it once too).
inline bool StartEngineOnce() {
  EngineWorld& w = World();
  if (w.started) return true;
  SetWebKitTestEnvironment();
  std::filesystem::copy(OM_SOURCE_DIR "/tests/browser/pages", w.site.path(),
                        std::filesystem::copy_options::recursive);
  w.server = std::make_unique<HttpsServer>(w.site.path(), w.certs.path());
  w.other_port = std::make_unique<HttpsServer>(w.site.path(), w.certs.path());
  w.dead_port = w.dead.port();
  if (w.server->port() <= 0 || w.other_port->port() <= 0 || w.dead_port <= 0) return false;
  LayOutProgramFolder(w.program.path());
  os::OverrideSetting("program_dir", w.program.path());
  os::OverrideSetting("engine_trusted_certificate", w.server->cert_path());
  os::OverrideSetting("engine_trusted_hosts", std::string("127.0.0.1,localhost"));
  os::OverrideSetting("catalogue_origins", w.Catalogue("") + "," + w.DeadCatalogue(""));
  std::u16string data = os::WindowsPath(w.data.path()) + u"\\";
  CefSettings settings;
  w.started = CefManager::GetInstance()->Initialize(data, settings);
  return w.started;
}

struct Arrived {
  std::string name;
  CefRefPtr<CefListValue> args;
  std::string sender_origin;
  bool sender_main;
};

// A browser client standing for the browser handler: after-created and
// before-close steps posted, the live-browser count kept, page calls handed
// to its bridge.
class TestClient : public CefClient, public CefLifeSpanHandler, public CefLoadHandler {
 public:
  TestClient() : bridge(std::make_shared<CefJSBridge>()) {}

  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }

  void OnAfterCreated(CefRefPtr<CefBrowser> b) override {
    browser = b;
    CefPostTask(TID_UI, std::function<void()>([] { CefManager::GetInstance()->AddBrowserCount(); }));
  }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override {
    ++closed;
    CefPostTask(TID_UI, std::function<void()>([] { CefManager::GetInstance()->SubBrowserCount(); }));
  }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) override {
    if (frame->IsMain()) ++loads;
  }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int, const CefString&,
                   const CefString&) override {
    if (frame->IsMain()) ++load_errors;
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame>, CefProcessId,
                                CefRefPtr<CefProcessMessage> m) override {
    arrived.push_back({m->GetName().ToString(), m->GetArgumentList()->Copy(), m->GetSenderOrigin().ToString(),
                       m->IsSenderMainFrame()});
    if (m->GetName().ToString() == "CallRequest") {
      auto args = m->GetArgumentList();
      bridge->ExecuteCppCallRequest(args->GetString(0), args->GetString(1), args->GetInt(2), b, m->GetSenderOrigin(),
                                    m->GetSenderTopOrigin());
    }
    return true;
  }

  // The calls that reached this client, in order (name, params, id).
  std::vector<const Arrived*> Calls(const std::string& native = "") const {
    std::vector<const Arrived*> out;
    for (const auto& a : arrived)
      if (a.name == "CallRequest" && (native.empty() || a.args->GetString(0).ToString() == native)) out.push_back(&a);
    return out;
  }

  std::shared_ptr<CefJSBridge> bridge;
  CefRefPtr<CefBrowser> browser;
  std::vector<Arrived> arrived;
  int loads = 0;
  int load_errors = 0;
  int closed = 0;
  IMPLEMENT_REFCOUNTING(TestClient);
};

// A top-level window whose box holds the test's browsers.
struct TestWindow {
  TestWindow() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);
  }
  ~TestWindow() {
    if (window) gtk_widget_destroy(window);
  }
  HWND parent() const { return reinterpret_cast<HWND>(box); }
  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;
};

inline bool CreateTestBrowser(const TestWindow& w, CefRefPtr<TestClient> client, const std::string& url) {
  CefWindowInfo info;
  info.SetAsChild(w.parent(), RECT{0, 0, 800, 300});
  if (!CefBrowserHost::CreateBrowser(info, client.get(), CefString(url), CefBrowserSettings(), nullptr, nullptr))
    return false;
  return RunLoopUntil([&] { return client->browser.get() != nullptr; });
}

// Runs script in the main frame of a browser's view and gives its string result
// ("error:..." when the script failed or gave no answer within `timeout_ms`).
// The answer's record is shared with WebKit's callback, which may still come
// after a time-out, when this call has long returned.
inline std::string EvaluateInView(const CefRefPtr<CefBrowser>& browser, const std::string& code,
                                  int timeout_ms = 90000) {
  auto* view = WEBKIT_WEB_VIEW(reinterpret_cast<GtkWidget*>(browser->GetHost()->GetWindowHandle()));
  struct Out {
    bool done = false;
    std::string text;
  };
  auto out = std::make_shared<Out>();
  webkit_web_view_evaluate_javascript(
      view, code.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Out>> held(static_cast<std::shared_ptr<Out>*>(data));
        Out& o = **held;
        GError* error = nullptr;
        JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (v) {
          char* s = jsc_value_to_string(v);
          o.text = s ? s : "";
          g_free(s);
          g_object_unref(v);
        } else {
          o.text = std::string("error:") + (error ? error->message : "");
          g_clear_error(&error);
        }
        o.done = true;
      },
      new std::shared_ptr<Out>(out));
  if (!RunLoopUntil([&] { return out->done; }, timeout_ms)) return "error:no answer in time";
  return out->text;
}

// A report's params parsed as the engine's JSON.
inline CefRefPtr<CefDictionaryValue> ParseReport(const std::string& params) {
  CefRefPtr<CefValue> v = CefParseJSON(CefString(params), JSON_PARSER_RFC);
  return v && v->GetType() == VTYPE_DICTIONARY ? v->GetDictionary() : CefDictionaryValue::Create();
}

// One browser in a test window, with the native "Report" that keeps what
// pages report ({"kind": ...} params) for the test to wait on.
class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartEngineOnce());
    window = std::make_unique<TestWindow>();
    client = new TestClient();
    ASSERT_TRUE(CreateTestBrowser(*window, client, ""));
    // Natives of a finished test may still be posted; they touch only state
    // they share.
    auto got = reported;
    client->bridge->RegisterCppFunction("Report", [got](const std::string& p, CppReplyCallback reply) {
      got->push_back(p);
      reply(true, "{}");
    }, client->browser);
  }
  void TearDown() override {
    if (!window) return;
    window.reset();
    RunLoopUntil([&] { return client->closed == 1; });
  }

  void Load(const std::string& url) {
    int before = client->loads;
    client->browser->GetMainFrame()->LoadURL(CefString(url));
    ASSERT_TRUE(RunLoopUntil([&] { return client->loads > before; })) << url;
  }
  // The reports of one kind, parsed.
  std::vector<CefRefPtr<CefDictionaryValue>> Reports(const std::string& kind) {
    std::vector<CefRefPtr<CefDictionaryValue>> out;
    for (const auto& r : *reported) {
      auto d = ParseReport(r);
      if (d->GetString("kind").ToString() == kind) out.push_back(d);
    }
    return out;
  }
  bool WaitForReport(const std::string& kind, std::size_t count = 1) {
    return RunLoopUntil([&] { return Reports(kind).size() >= count; });
  }

  std::unique_ptr<TestWindow> window;
  CefRefPtr<TestClient> client;
  std::shared_ptr<std::vector<std::string>> reported = std::make_shared<std::vector<std::string>>();
};

}  // namespace testsupport
