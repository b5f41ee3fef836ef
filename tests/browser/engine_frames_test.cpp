// Sub-frame load events from the web-process module, in the engine's order,
// and script run in a sub-frame at its load end.
#include "tests/browser/engine_fixture.h"

namespace {

using namespace testsupport;

class FrameClient : public TestClient {
 public:
  void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, cef_transition_type_t) override {
    events.push_back("start:" + Name(frame));
  }
  void OnLoadEnd(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> frame, int status) override {
    TestClient::OnLoadEnd(b, frame, status);
    events.push_back("end:" + Name(frame));
    if (!frame->IsMain())
      frame->ExecuteJavaScript("parent.postMessage('ran:' + location.href, '*');", frame->GetURL(), 0);
  }
  static std::string Name(const CefRefPtr<CefFrame>& frame) {
    return frame->IsMain() ? std::string("main") : frame->GetURL().ToString();
  }
  std::vector<std::string> events;
};

TEST(EngineFrames, SubFramesLoadBetweenTheMainFramesStartAndEndAndRunScript) {
  ASSERT_TRUE(StartEngineOnce());
  auto window = std::make_unique<TestWindow>();
  CefRefPtr<FrameClient> client = new FrameClient();
  ASSERT_TRUE(CreateTestBrowser(*window, client.get(), ""));
  auto reports = std::make_shared<std::vector<std::string>>();
  client->bridge->RegisterCppFunction("Report", [reports](const std::string& p, CppReplyCallback reply) {
    reports->push_back(p);
    reply(true, "{}");
  }, client->browser);
  client->browser->GetMainFrame()->LoadURL(World().Catalogue("/subframes.html"));
  ASSERT_TRUE(RunLoopUntil([&] { return client->loads == 1 && reports->size() >= 3; }));
  RunLoopFor(200);

  std::string plain = World().Catalogue("/plain.html");
  std::string noscript = World().Catalogue("/noscript.html");
  auto at = [&](const std::string& e) {
    auto it = std::find(client->events.begin(), client->events.end(), e);
    return it == client->events.end() ? -1 : static_cast<int>(it - client->events.begin());
  };
  ASSERT_GE(at("start:main"), 0);
  ASSERT_GE(at("start:about:srcdoc"), 0);
  ASSERT_GE(at("start:" + plain), 0);
  ASSERT_GE(at("end:about:srcdoc"), 0);
  ASSERT_GE(at("end:" + plain), 0);
  ASSERT_GE(at("end:main"), 0);
  ASSERT_GE(at("start:" + noscript), 0) << "a frame whose document runs no script is seen too";
  ASSERT_GE(at("end:" + noscript), 0);
  EXPECT_EQ(client->events.size(), 8u);
  for (const char* sub : {"about:srcdoc", plain.c_str(), noscript.c_str()}) {
    EXPECT_LT(at("start:main"), at(std::string("start:") + sub)) << sub;
    EXPECT_LT(at(std::string("start:") + sub), at(std::string("end:") + sub)) << sub;
    EXPECT_LT(at(std::string("end:") + sub), at("end:main")) << sub;
  }
  std::vector<std::string> ran;
  for (const auto& r : *reports) ran.push_back(ParseReport(r)->GetString("data").ToString());
  std::sort(ran.begin(), ran.end());
  EXPECT_EQ(ran, (std::vector<std::string>{"ran:about:srcdoc", "ran:" + noscript, "ran:" + plain}));

  window.reset();
  RunLoopUntil([&] { return client->closed == 1; });
}

}  // namespace

namespace {

using namespace testsupport;

TEST(EngineFrames, FocusChangesReachTheProgramOnlyWhenEditabilityChanges) {
  ASSERT_TRUE(StartEngineOnce());
  auto window = std::make_unique<TestWindow>();
  CefRefPtr<TestClient> client = new TestClient();
  ASSERT_TRUE(CreateTestBrowser(*window, client, ""));
  client->browser->GetMainFrame()->LoadURL(World().Catalogue("/focus.html"));
  ASSERT_TRUE(RunLoopUntil([&] { return client->loads == 1; }));
  client->browser->GetHost()->SetFocus(true);
  auto focused = [&] {
    std::vector<bool> out;
    for (const auto& a : client->arrived)
      if (a.name == "FocusedNodeChanged") out.push_back(a.args->GetBool(0));
    return out;
  };
  EvaluateInView(client->browser, "document.getElementById('text').focus(); 'x'");
  ASSERT_TRUE(RunLoopUntil([&] { return focused().size() == 1; }));
  EvaluateInView(client->browser, "document.getElementById('editable').focus(); 'x'");  // still editable
  EvaluateInView(client->browser, "document.getElementById('button').focus(); 'x'");
  ASSERT_TRUE(RunLoopUntil([&] { return focused().size() == 2; }));
  RunLoopFor(200);
  EXPECT_EQ(focused(), (std::vector<bool>{true, false}));
  window.reset();
  RunLoopUntil([&] { return client->closed == 1; });
}

}  // namespace
