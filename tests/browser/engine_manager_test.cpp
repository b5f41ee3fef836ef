// The engine manager with the real engine: the quit wait over real browsers,
// and the channel cookie in WebKit's jar.
#include <fstream>
#include <iterator>

#include "browser/ui_tasks.h"
#include "platform/cef/ui/engine_state.h"
#include "tests/browser/engine_fixture.h"

namespace {

using namespace testsupport;

TEST(EngineManager, QuitEndsTheLoopOnceAfterBothBrowsersOfAWindowClosed) {
  ASSERT_TRUE(StartEngineOnce());
  CefManager* manager = CefManager::GetInstance();
  // The quit waits for every open browser: an earlier test's browser must be
  // gone (its close is counted by a posted task, after its before-close).
  ASSERT_TRUE(RunLoopUntil([&] { return manager->GetBrowserCount() == 0; })) << "an earlier browser is still open";
  int base = manager->GetBrowserCount();
  auto window = std::make_unique<TestWindow>();
  CefRefPtr<TestClient> a = new TestClient(), b = new TestClient();
  ASSERT_TRUE(CreateTestBrowser(*window, a, World().Catalogue("/probe.html")));
  ASSERT_TRUE(CreateTestBrowser(*window, b, ""));
  ASSERT_TRUE(RunLoopUntil([&] { return manager->GetBrowserCount() == base + 2; }));

  int quits = 0;
  int closed_at_quit = -1;
  browser::SetUiQuitHandler([&](int) {
    ++quits;
    closed_at_quit = a->closed + b->closed;
  });
  manager->PostQuitMessage(0);
  RunLoopFor(600);
  EXPECT_EQ(quits, 0) << "two browsers are alive";
  // The browsers' controls go with their window, as the main window's do.
  window.reset();
  ASSERT_TRUE(RunLoopUntil([&] { return quits >= 1; }));
  RunLoopFor(1200);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(closed_at_quit, 2);
  EXPECT_EQ(a->closed, 1);
  EXPECT_EQ(b->closed, 1);
  EXPECT_EQ(manager->GetBrowserCount(), base);
  browser::SetUiQuitHandler(nullptr);
}

// A setting of one test, given back when the test ends, however it ends.
struct SettingForTheTest {
  SettingForTheTest(const char* name, std::string value) : name(name) { os::OverrideSetting(name, std::move(value)); }
  ~SettingForTheTest() { os::OverrideSetting(name, std::nullopt); }
  const char* name;
};

TEST(EngineManager, FourSetCookiesCallsLeaveOneChannelCookie) {
  ASSERT_TRUE(StartEngineOnce());
  SettingForTheTest domain("cookie_domain", ".orlenmark.test");
  auto& engine = cef_layer::Engine();
  // The jar as a fresh engine has it, whatever earlier tests of the process set.
  bool cleared = false;
  webkit_website_data_manager_clear(engine.data_manager, WEBKIT_WEBSITE_DATA_COOKIES, 0, nullptr,
                                    [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; },
                                    &cleared);
  ASSERT_TRUE(RunLoopUntil([&] { return cleared; }));
  CefManager* manager = CefManager::GetInstance();
  for (const char16_t* host : {u"api.orlenmark.test", u"down.orlenmark.test", u"127.0.0.1", u".orlenmark.test"})
    manager->SetCookies({}, host);
  ASSERT_TRUE(RunLoopUntil([&] { return engine.pending_cookie_writes == 0; }));
  WebKitCookieManager* jar = webkit_website_data_manager_get_cookie_manager(engine.data_manager);
  struct Out {
    bool done = false;
    std::vector<std::string> cookies;
  } out;
  webkit_cookie_manager_get_all_cookies(jar, nullptr, [](GObject* src, GAsyncResult* res, gpointer data) {
    auto* o = static_cast<Out*>(data);
    GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(src), res, nullptr);
    for (GList* l = list; l; l = l->next) {
      auto* c = static_cast<SoupCookie*>(l->data);
      o->cookies.push_back(std::string(soup_cookie_get_name(c)) + "=" + soup_cookie_get_value(c) + ";" +
                           soup_cookie_get_domain(c) + ";" + soup_cookie_get_path(c));
    }
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    o->done = true;
  }, &out);
  ASSERT_TRUE(RunLoopUntil([&] { return out.done; }));
  ASSERT_EQ(out.cookies.size(), 1u);
  EXPECT_EQ(out.cookies[0], "my_cookie_channel=Orlenmark;.orlenmark.test;/");
}

TEST(EngineManager, TheEngineLogHoldsTheLinesOfBothProcesses) {
  ASSERT_TRUE(StartEngineOnce());
  auto window = std::make_unique<TestWindow>();
  CefRefPtr<TestClient> client = new TestClient();
  ASSERT_TRUE(CreateTestBrowser(*window, client, World().Catalogue("/probe.html")));
  ASSERT_TRUE(RunLoopUntil([&] { return client->loads == 1; }));
  std::string log;
  ASSERT_TRUE(RunLoopUntil([&] {
    std::ifstream in(World().data / "cef.log");
    log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return log.find("web-process module of layer") != std::string::npos;
  }));
  EXPECT_NE(log.find("engine: started"), std::string::npos);
  EXPECT_NE(log.find("engine: web extensions from " + World().program.path() + "/cef"), std::string::npos);
  window.reset();
  RunLoopUntil([&] { return client->closed == 1; });
}

}  // namespace
