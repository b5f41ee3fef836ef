// Pages on real WebKitGTK call the program's natives through the web-process
// module and the bridge, over the local HTTPS server.
#include <algorithm>

#include "tests/browser/engine_fixture.h"

namespace {

using namespace testsupport;

class PageBridge : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    CefRefPtr<CefBrowser> b = client->browser;
    auto& bridge = *client->bridge;
    auto got = state;
    bridge.RegisterCppFunction("GetInterfaceVer", [](const std::string&, CppReplyCallback reply) {
      reply(true, "{\"ver\":8}");
    }, b);
    bridge.RegisterCppFunction("Echo", [](const std::string& p, CppReplyCallback reply) { reply(true, p); }, b);
    bridge.RegisterCppFunction("Hold", [got](const std::string&, CppReplyCallback reply) { got->held.push_back(reply); }, b);
  }

  struct State {
    std::vector<CppReplyCallback> held;
  };
  std::shared_ptr<State> state = std::make_shared<State>();
  std::vector<CppReplyCallback>& held = state->held;
};

TEST_F(PageBridge, GetInterfaceVerGivesTheReplyTextToOnSuccess) {
  Load(World().Catalogue("/ver.html"));
  ASSERT_TRUE(WaitForReport("ver"));
  auto ver = Reports("ver")[0];
  EXPECT_EQ(ver->GetString("type").ToString(), "string");
  EXPECT_EQ(ver->GetString("value").ToString(), "{\"ver\":8}");
  auto calls = client->Calls("GetInterfaceVer");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]->args->GetString(1).ToString(), "{\"type\":1}");
  EXPECT_EQ(calls[0]->sender_origin, World().Catalogue(""));
  EXPECT_TRUE(calls[0]->sender_main);
}

TEST_F(PageBridge, EntryPointsSendTheirParamsAndBadCallsSendNothing) {
  Load(World().Catalogue("/calls.html"));
  ASSERT_TRUE(WaitForReport("bad"));
  ASSERT_TRUE(WaitForReport("echo1"));
  ASSERT_TRUE(WaitForReport("echo2"));
  ASSERT_TRUE(WaitForReport("missing"));
  RunLoopFor(200);  // callbacks that must not run get their chance

  auto echo = client->Calls("Echo");
  ASSERT_EQ(echo.size(), 2u) << "the refused Echo calls were never sent";
  EXPECT_EQ(echo[0]->args->GetString(1).ToString(), "{}");
  EXPECT_EQ(echo[1]->args->GetString(1).ToString(), "{\"a\":1}");
  EXPECT_EQ(Reports("echo1")[0]->GetString("value").ToString(), "{}");
  EXPECT_EQ(Reports("echo2")[0]->GetString("value").ToString(), "{\"a\":1}");

  auto missing = Reports("missing")[0];
  EXPECT_EQ(missing->GetInt("code"), -1);
  EXPECT_EQ(missing->GetString("type").ToString(), "string");
  EXPECT_EQ(missing->GetString("text").ToString(), "{\"message\":\"Function does not exist.\"}");
  EXPECT_TRUE(Reports("missingSuccess").empty());
  EXPECT_TRUE(Reports("missingWithoutSuccess").empty());
  EXPECT_TRUE(Reports("missingCall").empty());

  auto bad = Reports("bad")[0];
  EXPECT_EQ(bad->GetString("bad").ToString(),
            "noArgs:undefined,twoArgs:undefined,numberName:undefined,objectParams:undefined,badSuccess:undefined,"
            "badFailure:undefined,callNoFunction:undefined,callUndefined:undefined,registerNoFunction:undefined");
  EXPECT_EQ(bad->GetString("threw").ToString(), "");
  EXPECT_EQ(bad->GetString("call").ToString(), "undefined");
  EXPECT_EQ(bad->GetString("register").ToString(), "undefined");
}

TEST_F(PageBridge, CallbackIdsStartAtZeroAndRiseAcrossPagesOfTheProcess) {
  Load(World().Catalogue("/ver.html"));
  ASSERT_TRUE(WaitForReport("ver"));
  Load(World().Catalogue("/calls.html"));
  ASSERT_TRUE(WaitForReport("bad"));
  auto calls = client->Calls();
  ASSERT_GE(calls.size(), 4u);
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i]->args->GetInt(2), static_cast<int>(i));
}

TEST_F(PageBridge, AReloadWithACallInFlightDropsTheLateReply) {
  Load(World().Catalogue("/hold.html"));
  ASSERT_TRUE(WaitForReport("holding"));
  ASSERT_TRUE(RunLoopUntil([&] { return held.size() == 1; }));
  int before = client->loads;
  client->browser->Reload();
  ASSERT_TRUE(RunLoopUntil([&] { return client->loads > before; }));
  ASSERT_TRUE(WaitForReport("holding", 2));
  ASSERT_TRUE(RunLoopUntil([&] { return held.size() == 2; }));
  held[0](true, "\"first\"");
  held[1](true, "\"second\"");
  ASSERT_TRUE(WaitForReport("late"));
  RunLoopFor(200);
  auto late = Reports("late");
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0]->GetString("value").ToString(), "\"second\"");
  auto holds = client->Calls("Hold");
  ASSERT_EQ(holds.size(), 2u);
  EXPECT_GT(holds[1]->args->GetInt(2), holds[0]->args->GetInt(2)) << "the reloaded page ran in the same process";
}

TEST_F(PageBridge, OnlyCatalogueDocumentsGetTheEntryPoints) {
  Load(World().Catalogue("/probe.html"));
  EXPECT_EQ(EvaluateInView(client->browser, "typeof external + ',' + typeof NimCefWebInstance"), "object,object");
  Load(World().Foreign("/probe.html"));
  EXPECT_EQ(EvaluateInView(client->browser, "typeof external + ',' + typeof NimCefWebInstance"),
            "undefined,undefined");
}

TEST_F(PageBridge, AnIframeOfTheCatalogueCallsAndOneOfAnotherOriginSeesNothing) {
  std::string other = World().Foreign("");
  Load(World().Catalogue("/frames.html?other=" + other));
  ASSERT_TRUE(RunLoopUntil([&] { return Reports("child").size() >= 3; }));
  std::map<std::string, std::vector<std::string>> by_origin;
  for (const auto& r : Reports("child")) by_origin[r->GetString("origin").ToString()].push_back(r->GetString("data").ToString());
  std::string same = World().Catalogue("");
  ASSERT_EQ(by_origin[same].size(), 2u);
  EXPECT_EQ(by_origin[same][0], "objects:object,object");
  EXPECT_EQ(by_origin[same][1], "reply:{\"ver\":8}");
  ASSERT_EQ(by_origin[other].size(), 1u);
  EXPECT_EQ(by_origin[other][0], "objects:undefined,undefined");
  auto ver = client->Calls("GetInterfaceVer");
  ASSERT_EQ(ver.size(), 1u);
  EXPECT_EQ(ver[0]->sender_origin, World().Catalogue(""));
  EXPECT_FALSE(ver[0]->sender_main);
}

// A page of another origin may embed a catalogue document and drive it; the
// document is the catalogue's, the page it serves is not.
TEST_F(PageBridge, ACatalogueIframeUnderAPageOfAnotherOriginSeesNothing) {
  std::string catalogue = World().Catalogue("");
  Load(World().Foreign("/frames.html?other=" + catalogue));
  std::string seen;
  ASSERT_TRUE(RunLoopUntil([&] {
    seen = EvaluateInView(client->browser, "seen.sort().join('|')");
    return std::count(seen.begin(), seen.end(), '|') >= 1;
  })) << seen;
  EXPECT_EQ(seen, catalogue + " objects:undefined,undefined|" + World().Foreign("") + " objects:undefined,undefined");
  EXPECT_TRUE(client->Calls().empty());
}

}  // namespace
