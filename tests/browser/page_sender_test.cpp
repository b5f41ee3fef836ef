// Who may call the program's natives, tried from pages as an attacker would,
// on real WebKitGTK over the local HTTPS servers: the sender is the calling
// document's own origin, whatever its frame's URL says; page script cannot
// make the layer release a context or report a load; a context released
// while the bridge calls into it hurts nothing.
#include "tests/browser/engine_fixture.h"

namespace {

using namespace testsupport;

std::string Encoded(const std::string& text) {
  char* s = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string out = s;
  g_free(s);
  return out;
}

class PageSender : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    CefRefPtr<CefBrowser> b = client->browser;
    auto pwned = pwned_count;
    client->bridge->RegisterCppFunction("Echo", [](const std::string& p, CppReplyCallback reply) { reply(true, p); }, b);
    client->bridge->RegisterCppFunction("Pwned", [pwned](const std::string&, CppReplyCallback reply) {
      ++*pwned;
      reply(true, "{}");
    }, b);
  }
  std::string Eval(const std::string& code) { return EvaluateInView(client->browser, code); }

  // Runs of the native no page may reach.
  std::shared_ptr<int> pwned_count = std::make_shared<int>(0);
};

// A page of another origin points its frame at a catalogue URL that never
// loads a page and then replaces its document through a javascript: URL: the
// new document keeps its own origin and must get nothing, from a main frame,
// from an iframe of a foreign page, and as a foreign iframe in a catalogue page.
TEST_F(PageSender, AJavascriptReplacementAfterANonLoadingCatalogueUrlRunsNoNative) {
  const EngineWorld& w = World();
  struct Target {
    const char* how;
    std::string url;
  } targets[] = {
      {"nocontent", w.Catalogue("/nocontent")},
      {"download", w.Catalogue("/control_download.bin")},
      {"refused", w.DeadCatalogue("/quellora/")},
      {"slow", w.Catalogue("/slow?ms=8000")},
      {"stop", w.Catalogue("/slow?ms=8000")},
  };
  for (const auto& t : targets) {
    std::string attack = w.Foreign("/attack.html?how=" + std::string(t.how) + "&target=" + Encoded(t.url));
    struct Place {
      const char* where;
      std::string url;
    } places[] = {
        {"a main frame", attack},
        {"an iframe of a foreign page", w.Foreign("/attack_host.html?frame=" + Encoded(attack))},
        {"a foreign iframe in a catalogue page", w.Catalogue("/attack_host.html?frame=" + Encoded(attack))},
    };
    for (const auto& p : places) {
      SCOPED_TRACE(std::string(t.how) + " from " + p.where);
      Load(p.url);
      std::string title;
      ASSERT_TRUE(RunLoopUntil([&] {
        title = Eval("document.title");
        return title.rfind("done:", 0) == 0;
      }));
      EXPECT_EQ(title, "done:undefined,undefined");
    }
  }
  RunLoopFor(300);  // a native posted by a late call gets its chance
  EXPECT_EQ(*pwned_count, 0);
  EXPECT_TRUE(client->Calls("Pwned").empty()) << "refused before anything was sent";
}

// The other way round: the catalogue document still shown keeps its natives
// while its frame navigates elsewhere and after navigations that load no page.
TEST_F(PageSender, ACatalogueDocumentKeepsItsNativesWhileItsFrameNavigatesAway) {
  const EngineWorld& w = World();
  Load(w.Catalogue("/keep.html"));
  int slow_before = w.server->slow_requests();
  Eval("location.href = '" + w.Foreign("/slow?ms=8000") + "'; 'x'");
  ASSERT_TRUE(RunLoopUntil([&] { return w.server->slow_requests() > slow_before; }));
  EXPECT_EQ(Eval("callEcho('navigating')"), "called");
  ASSERT_TRUE(WaitForReport("kept", 1));

  Load(w.Catalogue("/keep.html"));
  for (const std::string& away : {w.Foreign("/control_download.bin"), w.Foreign("/nocontent")}) {
    int errors = client->load_errors;
    Eval("var a = document.createElement('a'); a.href = '" + away + "'; document.body.appendChild(a); a.click(); 'x'");
    ASSERT_TRUE(RunLoopUntil([&] { return client->load_errors > errors; })) << away;
    EXPECT_EQ(Eval("callEcho('after')"), "called") << away;
  }
  ASSERT_TRUE(WaitForReport("kept", 3));
  auto kept = Reports("kept");
  EXPECT_EQ(kept[0]->GetString("value").ToString(), "{\"label\":\"navigating\"}");
  EXPECT_EQ(kept[2]->GetString("value").ToString(), "{\"label\":\"after\"}");
  for (const Arrived* call : client->Calls("Echo")) EXPECT_EQ(call->sender_origin, w.Catalogue(""));
}

TEST_F(PageSender, CatalogueUrlsWithPercentSignsGetTheirNatives) {
  for (const char* query : {"?keyword=100%", "?keyword=%00", "?a=%zz&b=%E4%B8%AD"}) {
    SCOPED_TRACE(query);
    Load(World().Catalogue(std::string("/keep.html") + query));
    EXPECT_EQ(Eval("typeof external + ',' + typeof NimCefWebInstance"), "object,object");
    std::size_t before = Reports("kept").size();
    EXPECT_EQ(Eval("callEcho('percent')"), "called");
    ASSERT_TRUE(WaitForReport("kept", before + 1));
  }
}

TEST_F(PageSender, NamesAndParamsWithNulOrALoneSurrogateAreRefusedNotCut) {
  Load(World().Catalogue("/hostile_names.html"));
  ASSERT_TRUE(WaitForReport("done"));
  RunLoopFor(200);
  for (const char* kind : {"nulName", "loneName", "nulRequest", "nulParams", "loneParams"})
    EXPECT_TRUE(Reports(kind).empty()) << kind;
  ASSERT_EQ(Reports("pair").size(), 1u);
  EXPECT_EQ(Reports("pair")[0]->GetString("text").ToString(), "\xF0\x9F\x98\x80") << "a surrogate pair is text";
  EXPECT_EQ(client->Calls().size(), 2u) << "only the two clean calls were sent";
}

TEST_F(PageSender, AFrameThatRemovesItselfInItsReplyCallbackCrashesNothing) {
  Load(World().Catalogue("/selfremove_host.html"));
  ASSERT_TRUE(WaitForReport("alive"));
  EXPECT_EQ(Reports("alive")[0]->GetInt("frames"), 0);
  EXPECT_EQ(Eval("'still here'"), "still here") << "the web process lives";
}

TEST_F(PageSender, ASyntheticPagehideInAReplyCallbackReleasesNothing) {
  Load(World().Catalogue("/pagehide.html"));
  ASSERT_TRUE(WaitForReport("afterPagehide"));
  ASSERT_TRUE(WaitForReport("stillCalls"));
  EXPECT_EQ(Reports("stillCalls")[0]->GetString("value").ToString(), "{\"n\":2}");
}

// A catalogue page cannot relax its origin, so a page of another port that
// relaxes its own cannot reach the catalogue page's natives.
TEST_F(PageSender, DocumentDomainLetsNoOtherPortReachTheNatives) {
  Load(World().Catalogue("/domain.html?other=" + Encoded(World().OtherPort(""))));
  ASSERT_TRUE(WaitForReport("thief"));
  RunLoopFor(300);
  auto thief = Reports("thief")[0];
  EXPECT_EQ(thief->GetString("relaxed").ToString(), "refused:SecurityError");
  EXPECT_EQ(thief->GetString("data").ToString(), "blocked:SecurityError");
  EXPECT_EQ(*pwned_count, 0);
}

// Only the engine's own events drive the layer: a synthetic load on a
// sub-frame gives the program no second load end.
class LoadCounter : public TestClient {
 public:
  void OnLoadEnd(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> frame, int status) override {
    TestClient::OnLoadEnd(b, frame, status);
    if (!frame->IsMain()) ++sub_frame_ends;
  }
  int sub_frame_ends = 0;
};

TEST(PageEvents, ASyntheticLoadOnASubFrameGivesNoLoadEnd) {
  ASSERT_TRUE(StartEngineOnce());
  auto window = std::make_unique<TestWindow>();
  CefRefPtr<LoadCounter> client = new LoadCounter();
  ASSERT_TRUE(CreateTestBrowser(*window, client.get(), ""));
  auto dispatched = std::make_shared<int>(0);
  client->bridge->RegisterCppFunction("Report", [dispatched](const std::string&, CppReplyCallback reply) {
    ++*dispatched;
    reply(true, "{}");
  }, client->browser);
  client->browser->GetMainFrame()->LoadURL(World().Catalogue("/synthetic_load_host.html"));
  ASSERT_TRUE(RunLoopUntil([&] { return client->loads == 1 && *dispatched == 1; }));
  RunLoopFor(300);
  EXPECT_EQ(client->sub_frame_ends, 1);
  window.reset();
  RunLoopUntil([&] { return client->closed == 1; });
}

}  // namespace
