// The layer's page policies on real WebKitGTK: pop-ups reach OnBeforePopup and
// never open, script dialogs are suppressed, downloads nobody continues are
// dropped, developer tools stand as a browser of their own client.
#include "tests/browser/engine_fixture.h"

namespace {

using namespace testsupport;

class PolicyClient : public TestClient, public CefJSDialogHandler, public CefDownloadHandler {
 public:
  CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }

  bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url, const CefString&,
                     cef_window_open_disposition_t, bool, const CefPopupFeatures&, CefWindowInfo&,
                     CefRefPtr<CefClient>&, CefBrowserSettings&, bool*) override {
    popups.push_back(url.ToString());
    return true;
  }
  bool OnJSDialog(CefRefPtr<CefBrowser>, const CefString&, cef_jsdialog_type_t type, const CefString&,
                  const CefString&, CefRefPtr<CefJSDialogCallback>, bool& suppress) override {
    dialogs.push_back(type);
    suppress = true;
    return false;
  }
  void OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item, const CefString& name,
                        CefRefPtr<CefBeforeDownloadCallback>) override {
    downloads.push_back(name.ToString() + "|" + item->GetURL().ToString());
  }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int code, const CefString&, const CefString&) override {
    errors.push_back(code);
  }

  std::vector<std::string> popups;
  std::vector<cef_jsdialog_type_t> dialogs;
  std::vector<std::string> downloads;
  std::vector<int> errors;
  IMPLEMENT_REFCOUNTING(PolicyClient);
};

class Policies : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartEngineOnce());
    window = std::make_unique<TestWindow>();
    client = new PolicyClient();
    ASSERT_TRUE(CreateTestBrowser(*window, client.get(), ""));
    auto got = reports;
    client->bridge->RegisterCppFunction("Report", [got](const std::string& p, CppReplyCallback reply) {
      got->push_back(p);
      reply(true, "{}");
    }, client->browser);
  }
  void TearDown() override {
    window.reset();
    RunLoopUntil([&] { return client->closed == 1; });
  }
  std::unique_ptr<TestWindow> window;
  CefRefPtr<PolicyClient> client;
  std::shared_ptr<std::vector<std::string>> reports = std::make_shared<std::vector<std::string>>();
};

TEST_F(Policies, PopupsNeverOpenAndDialogsAreSuppressed) {
  client->browser->GetMainFrame()->LoadURL(World().Catalogue("/policies.html"));
  ASSERT_TRUE(RunLoopUntil([&] { return !reports->empty() && client->popups.size() >= 3; }));
  RunLoopFor(200);
  auto r = ParseReport((*reports)[0]);
  EXPECT_EQ(r->GetString("opened").ToString(), "null");
  EXPECT_EQ(r->GetString("featured").ToString(), "null");
  EXPECT_FALSE(r->GetBool("confirmed"));
  EXPECT_EQ(r->GetString("answer").ToString(), "null");
  ASSERT_EQ(client->popups.size(), 3u) << "one OnBeforePopup per attempt";
  EXPECT_EQ(client->popups[0], World().Catalogue("/probe.html?from=open"));
  EXPECT_EQ(client->popups[1], World().Catalogue("/probe.html?from=features"));
  EXPECT_EQ(client->popups[2], World().Catalogue("/probe.html?from=link"));
  EXPECT_EQ(client->dialogs,
            (std::vector<cef_jsdialog_type_t>{JSDIALOGTYPE_CONFIRM, JSDIALOGTYPE_PROMPT, JSDIALOGTYPE_ALERT}));
  EXPECT_EQ(client->browser->GetMainFrame()->GetURL().ToString(), World().Catalogue("/policies.html"));
}

TEST_F(Policies, ADownloadNobodyContinuesIsDroppedAsAnAbortedLoad) {
  client->browser->GetMainFrame()->LoadURL(World().Catalogue("/file.bin"));
  ASSERT_TRUE(RunLoopUntil([&] { return !client->errors.empty() && !client->downloads.empty(); }));
  RunLoopFor(200);
  ASSERT_EQ(client->downloads.size(), 1u);
  EXPECT_EQ(client->downloads[0], "file.bin|" + World().Catalogue("/file.bin"));
  EXPECT_EQ(client->errors[0], -3);
  EXPECT_EQ(client->loads, 0);
}

TEST_F(Policies, DeveloperToolsAreABrowserOfTheirOwnClient) {
  client->browser->GetMainFrame()->LoadURL(World().Catalogue("/probe.html"));
  ASSERT_TRUE(RunLoopUntil([&] { return client->loads == 1; }));
  CefRefPtr<TestClient> tools = new TestClient();
  CefWindowInfo info;
  client->browser->GetHost()->ShowDevTools(info, tools.get(), CefBrowserSettings(), POINT{0, 0});
  ASSERT_TRUE(RunLoopUntil([&] { return tools->browser.get() != nullptr; }));
  EXPECT_TRUE(client->browser->GetHost()->HasDevTools());
  auto* window = reinterpret_cast<GtkWidget*>(tools->browser->GetHost()->GetWindowHandle());
  ASSERT_TRUE(GTK_IS_WINDOW(window));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "cef_devtools");
  int w = 0, h = 0;
  gtk_window_get_default_size(GTK_WINDOW(window), &w, &h);
  EXPECT_EQ(w, 900);
  EXPECT_EQ(h, 700);
  EXPECT_NE(tools->browser->GetIdentifier(), client->browser->GetIdentifier());
  client->browser->GetHost()->CloseDevTools();
  ASSERT_TRUE(RunLoopUntil([&] { return tools->closed == 1; }));
  RunLoopFor(300);
  EXPECT_EQ(tools->closed, 1);
  EXPECT_FALSE(client->browser->GetHost()->HasDevTools());
}

}  // namespace
