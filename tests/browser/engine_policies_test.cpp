// The layer's page policies on real WebKitGTK: pop-ups reach OnBeforePopup and
// never open, script dialogs are suppressed, downloads nobody continues are
// dropped, developer tools stand as a browser of their own client.
#include <algorithm>

#include "tests/browser/engine_fixture.h"

namespace {

using namespace testsupport;

class PolicyClient : public TestClient, public CefJSDialogHandler, public CefDownloadHandler, public CefRequestHandler {
 public:
  CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

  // What the layer tells of each navigation request and each frame's answer.
  bool OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request, bool,
                      bool is_redirect) override {
    std::string kind = !frame ? "?" : frame->IsMain() ? "main" : "sub";
    navigations.push_back(request->GetURL().ToString() + " " + kind + (is_redirect ? " redirect" : "") + " from " +
                          (request->GetTransitionType() == TT_EXPLICIT ? "program" : request->GetReferrerURL().ToString()));
    return false;
  }
  bool OnFrameResponse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request) override {
    responses.push_back(request->GetURL().ToString() + (frame && frame->IsMain() ? " main" : " sub"));
    return false;
  }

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

  std::vector<std::string> navigations, responses;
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

// WebKit's navigation action names no frame and no asking document: the layer
// gives the referrer, the program's own loads, and the frame where WebKit says
// (a redirect to a secure address, and every answer).
TEST_F(Policies, NavigationsTellWhoAskedAndTheirFrameWhereTheEngineKnowsIt) {
  std::string page = World().Catalogue("/frames.html?other=" + World().Foreign(""));
  client->browser->GetMainFrame()->LoadURL(page);
  ASSERT_TRUE(RunLoopUntil([&] { return client->responses.size() >= 3; }));
  std::string catalogue = World().Catalogue("/"), foreign_child = World().Foreign("/child.html");
  // The frames' first documents are empty ones, asked for by nobody.
  std::erase_if(client->navigations, [](const std::string& n) { return n == "about:blank ? from "; });
  EXPECT_EQ(client->navigations, (std::vector<std::string>{page + " ? from program",
                                                           World().Catalogue("/child.html") + " ? from " + page,
                                                           foreign_child + " ? from " + catalogue}));
  std::sort(client->responses.begin(), client->responses.end());
  EXPECT_EQ(client->responses, (std::vector<std::string>{World().Catalogue("/child.html") + " sub", page + " main",
                                                         foreign_child + " sub"}));

  client->navigations.clear();
  client->responses.clear();
  std::string probe = World().Catalogue("/probe.html");
  std::string hop = World().Foreign("/redirect?to=" + httplib::detail::encode_query_param(probe));
  EvaluateInView(client->browser, "location.href = '" + hop + "'; 'ok'");
  ASSERT_TRUE(RunLoopUntil([&] { return !client->responses.empty(); }));
  EXPECT_EQ(client->navigations, (std::vector<std::string>{hop + " ? from " + catalogue,
                                                           probe + " main redirect from " + catalogue}));
  EXPECT_EQ(client->responses, std::vector<std::string>{probe + " main"});
}

}  // namespace

