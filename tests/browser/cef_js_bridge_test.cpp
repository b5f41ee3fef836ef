// Both halves of the bridge against recording browsers: the browser half's
// registry, dispatch, origin rule and "GetSoftState" filter; the render half's
// pending callbacks.
#include <gtest/gtest.h>

#include "browser/cef_js_bridge.h"
#include "platform/cef/v8_contexts.h"
#include "platform/os/settings.h"
#include "tests/browser/fake_browser.h"
#include "tests/support/main_loop.h"

namespace {

using testsupport::FakeBrowser;
using testsupport::RunLoopUntil;

// The sender of a page call: the calling document's security origin.
const char* kCatalogue = "https://catalogue.test:8443";

// Fixture for the program's side of the bridge. SetUp allows exactly one page origin and TearDown
// withdraws the setting, so no test inherits another's rule. Tests pass the caller's origin and
// the top page's origin by hand, then read the messages that `browser` collected in `sent`.
class BrowserHalf : public ::testing::Test {
 protected:
  void SetUp() override { os::OverrideSetting("catalogue_origins", std::string("https://catalogue.test:8443")); }
  void TearDown() override { os::OverrideSetting("catalogue_origins", std::nullopt); }
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(3);
  CefJSBridge bridge;
};

// A refused call must still answer the page, or its callbacks would wait for good. So each row
// expects false and a failure message already in `sent` when the call returns, with no turn of the
// loop. In the rows after the second, name and browser match the registration and just one of the
// two origins is wrong.
TEST_F(BrowserHalf, UnknownNameOrForeignCallerGetsTheFailureAtOnce) {
  bool ran = false;
  bridge.RegisterCppFunction("Known", [&](const std::string&, CppReplyCallback) { ran = true; }, browser.get());
  CefRefPtr<FakeBrowser> other = new FakeBrowser(4);
  struct Case {
    const char* name;
    CefRefPtr<CefBrowser> browser;
    const char* caller;
    const char* top;
  } cases[] = {
      {"Unknown", browser.get(), kCatalogue, kCatalogue},
      {"Known", other.get(), kCatalogue, kCatalogue},                    // registered for another browser
      {"Known", browser.get(), "https://evil.test", kCatalogue},        // another origin
      {"Known", browser.get(), "https://catalogue.test", kCatalogue},   // another port
      {"Known", browser.get(), "http://catalogue.test:8443", kCatalogue},
      {"Known", browser.get(), "https://catalogue.test:8443/quellora/", kCatalogue},  // a URL, not an origin
      {"Known", browser.get(), "https://catalogue.test%3A8443", kCatalogue},          // compared, never decoded
      {"Known", browser.get(), "null", kCatalogue},                     // an opaque origin
      {"Known", browser.get(), "", kCatalogue},
      // A catalogue document embedded by a page of another origin.
      {"Known", browser.get(), kCatalogue, "https://evil.test"},
      {"Known", browser.get(), kCatalogue, "null"},
      {"Known", browser.get(), kCatalogue, ""},
  };
  for (const auto& c : cases) {
    auto* target = static_cast<FakeBrowser*>(c.browser.get());
    // Rows share the two browsers, so the list is emptied first; the size check then counts this
    // row's reply alone.
    target->sent.clear();
    EXPECT_FALSE(bridge.ExecuteCppCallRequest(c.name, "{}", 9, c.browser, c.caller, c.top)) << c.caller << " " << c.top;
    ASSERT_EQ(target->sent.size(), 1u) << c.caller << " " << c.top;
    // A reply carries the request id at index 0, the failure flag at 1 and the JSON text at 2. The
    // 9 passed in comes back unchanged, which is how the page's side finds the waiting call.
    auto args = target->sent[0]->GetArgumentList();
    EXPECT_EQ(target->sent[0]->GetName().ToString(), "CallRequest");
    EXPECT_EQ(args->GetInt(0), 9);
    EXPECT_TRUE(args->GetBool(1));
    EXPECT_EQ(args->GetString(2).ToString(), "{\"message\":\"Function does not exist.\"}");
  }
  // An accepted native runs as a posted task, so `ran` would still be false right after the calls
  // even if one had slipped through. Turning the loop gives such a task its chance to show.
  testsupport::RunLoopFor(50);
  EXPECT_FALSE(ran);
}

TEST_F(BrowserHalf, KnownNameRunsPostedWithItsParamsAndRepliesOnce) {
  std::string got;
  // Keeps the reply object after the native has returned, so that it can be used later and from
  // another thread.
  CppReplyCallback keep;
  ASSERT_TRUE(bridge.RegisterCppFunction("Echo", [&](const std::string& p, CppReplyCallback reply) {
    got = p;
    keep = reply;
  }, browser.get()));
  // The same name for the same browser is refused and the first entry stays: the call below fills
  // `got`, which only the first lambda does.
  EXPECT_FALSE(bridge.RegisterCppFunction("Echo", [](const std::string&, CppReplyCallback) {}, browser.get()));

  EXPECT_TRUE(bridge.ExecuteCppCallRequest("Echo", "{\"q\":\"中文😀\"}", 4, browser.get(), kCatalogue, kCatalogue));
  EXPECT_TRUE(got.empty()) << "the native runs on a later turn, never inside the message";
  ASSERT_TRUE(RunLoopUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got, "{\"q\":\"中文😀\"}");
  // The first reply comes from another thread. Joining before the next line fixes the order, so
  // "second" is certain to be the later reply and the text checked at the end must be the
  // worker's.
  std::thread worker([&] { keep(true, "{\"r\":\"✓\"}"); });
  worker.join();
  keep(true, "{\"second\":1}");
  ASSERT_TRUE(RunLoopUntil([&] { return browser->sent.size() == 1; }));
  // The wait above stops at the first message; without these extra turns a second one could arrive
  // unnoticed.
  testsupport::RunLoopFor(50);
  ASSERT_EQ(browser->sent.size(), 1u) << "a second reply sends nothing";
  auto args = browser->sent[0]->GetArgumentList();
  EXPECT_EQ(args->GetInt(0), 4);
  EXPECT_FALSE(args->GetBool(1)) << "the flag is not read on this path";
  EXPECT_EQ(args->GetString(2).ToString(), "{\"r\":\"✓\"}");
}

// An idle answer is turned into a cancel that tells the page's side to forget the call. Idle here
// means that neither `state` nor `progress` gives a whole number other than zero: absent members
// count as zero, and so does 1.0, though 1 does not. Text that is not JSON is passed on as an
// ordinary reply.
TEST_F(BrowserHalf, IdleSoftStateRepliesBecomeACancel) {
  std::string answer;
  // The native reads `answer` by reference, so one registration serves every row; registering the
  // name again for this browser would be refused.
  bridge.RegisterCppFunction("GetSoftState", [&](const std::string&, CppReplyCallback reply) { reply(true, answer); },
                             browser.get());
  struct Case {
    const char* answer;
    const char* sent;
  } cases[] = {
      {"{\"softid\":5,\"state\":0,\"progress\":0}", "CancelCallRequest"},
      {"{\"softid\":5}", "CancelCallRequest"},
      {"{\"softid\":5,\"state\":1.0,\"progress\":0}", "CancelCallRequest"},
      {"{\"softid\":5,\"state\":1,\"progress\":0}", "CallRequest"},
      {"{\"softid\":5,\"state\":0,\"progress\":40}", "CallRequest"},
      {"not json", "CallRequest"},
  };
  int id = 0;
  for (const auto& c : cases) {
    answer = c.answer;
    browser->sent.clear();
    // The id rises with each row, so a message left over from an earlier row would fail the id
    // check below.
    bridge.ExecuteCppCallRequest("GetSoftState", "{\"softid\":5}", ++id, browser.get(), kCatalogue, kCatalogue);
    ASSERT_TRUE(RunLoopUntil([&] { return !browser->sent.empty(); })) << c.answer;
    EXPECT_EQ(browser->sent[0]->GetName().ToString(), c.sent) << c.answer;
    EXPECT_EQ(browser->sent[0]->GetArgumentList()->GetInt(0), id);
    // A cancel carries the id and nothing else, since no callback is going to be run with a text.
    if (std::string(c.sent) == "CancelCallRequest") {
      EXPECT_EQ(browser->sent[0]->GetArgumentList()->GetSize(), 1u);
    }
  }
}

// A native registered with a null browser belongs to no single browser. ExecuteCppFunction falls
// back to it, while ExecuteCppCallRequest does not and reports failure for the same name.
TEST_F(BrowserHalf, CallCppFunctionSendsTheFlagAndFallsBackToGlobalNatives) {
  bridge.RegisterCppFunction("Global", [](const std::string&, CppReplyCallback reply) { reply(false, "{}"); }, nullptr);
  EXPECT_FALSE(bridge.ExecuteCppCallRequest("Global", "{}", 1, browser.get(), kCatalogue, kCatalogue));
  // The refused call has just left its failure message here. Without clearing, the wait below
  // would end at once and sent[0] would be that message.
  browser->sent.clear();
  EXPECT_TRUE(bridge.ExecuteCppFunction("Global", "{}", 2, browser.get(), kCatalogue, kCatalogue));
  ASSERT_TRUE(RunLoopUntil([&] { return !browser->sent.empty(); }));
  EXPECT_EQ(browser->sent[0]->GetName().ToString(), "ExecuteJsCallback");
  EXPECT_FALSE(browser->sent[0]->GetArgumentList()->GetBool(1));
}

// ---- render half ----

class RenderHalf : public ::testing::Test {
 protected:
  // The order matters: the context is recorded for the fake browser's main frame, made that
  // frame's context and entered before a test makes a call. CallRequest and CallCppFunction take
  // no context argument; they go by the one entered.
  void SetUp() override {
    bridge.SetPageOrigins({"https://catalogue.test:8443"});
    ctx = Record("https://catalogue.test:8443", "https://catalogue.test:8443");
    browser->main()->context = ctx;
    ctx->Enter();
    // The page functions write into `log`, so a test can see which one ran, in what order and with
    // what type. A success reply "x" becomes "ok:string:x".
    Eval("var log = []; function ok(r) { log.push('ok:' + typeof r + ':' + r); }"
         "function bad(c, r) { log.push('bad:' + c + ':' + r); }");
  }
  void TearDown() override {
    ctx->Exit();
    browser->main()->context = nullptr;
    cef_layer::ReleaseContext(ctx);
  }
  // Runs in `ctx` whichever context is entered, so `ok` and `bad` are the same functions
  // throughout a test.
  CefRefPtr<CefV8Value> Eval(const std::string& code) {
    CefRefPtr<CefV8Value> v;
    CefRefPtr<CefV8Exception> e;
    EXPECT_TRUE(ctx->Eval(code, "t", 1, v, e)) << code;
    return v;
  }
  std::string Log() { return Eval("log.join('|')")->GetStringValue().ToString(); }
  // `js` is this function's own reference and is dropped once the context is recorded; from then
  // on the context is reached through the returned object, until ReleaseContext.
  CefRefPtr<CefV8Context> Record(const std::string& origin, const std::string& top) {
    JSCContext* js = jsc_context_new();
    CefRefPtr<CefV8Context> out = cef_layer::RecordContext(js, browser.get(), browser->main().get(), origin, top);
    g_object_unref(js);
    return out;
  }

  CefRefPtr<FakeBrowser> browser = new FakeBrowser(3);
  CefRefPtr<CefV8Context> ctx;
  CefJSBridge bridge;
};

// Ids are handed out from 0 in call order, and both kinds of call draw from one counter, so four
// calls leave the next id at 4.
TEST_F(RenderHalf, RepliesReachTheRightCallbacks) {
  auto ok = Eval("ok"), bad = Eval("bad");
  ASSERT_TRUE(bridge.CallRequest("a", "{}", ok, bad));        // 0
  ASSERT_TRUE(bridge.CallRequest("b", "{}", ok, bad));        // 1
  ASSERT_TRUE(bridge.CallRequest("c", "{}", nullptr, bad));   // 2: no onSuccess
  ASSERT_TRUE(bridge.CallCppFunction("d", "{}", ok));         // 3
  EXPECT_EQ(bridge.next_page_callback_id(), 4);
  EXPECT_TRUE(bridge.ExecuteRequestCallback(0, false, "{\"ver\":8}"));
  EXPECT_TRUE(bridge.ExecuteRequestCallback(1, true, "{\"message\":\"Function does not exist.\"}"));
  // `bad` was given for this call, yet the failure does not reach it: without an onSuccess there
  // is nothing to answer, and the result is false.
  EXPECT_FALSE(bridge.ExecuteRequestCallback(2, true, "x"));
  EXPECT_TRUE(bridge.ExecuteRequestCallback(3, true, "y")) << "a call() callback gets no failure";
  EXPECT_FALSE(bridge.ExecuteRequestCallback(0, false, "again")) << "an answered id is gone";
  EXPECT_FALSE(bridge.ExecuteRequestCallback(77, false, "never sent"));
  // Six replies leave two entries, from ids 0 and 1. The failure callback gets the code -1 ahead
  // of the text.
  EXPECT_EQ(Log(), "ok:string:{\"ver\":8}|bad:-1:{\"message\":\"Function does not exist.\"}");
  EXPECT_EQ(bridge.pending_count(), 0u);
}

// Cancelling removes the entry without running either callback, so a reply that still turns up for
// id 0 finds nothing and gives false.
TEST_F(RenderHalf, ACancelledCallIsForgottenWithoutACall) {
  ASSERT_TRUE(bridge.CallRequest("GetSoftState", "{}", Eval("ok"), Eval("bad")));
  EXPECT_EQ(bridge.pending_count(), 1u);
  EXPECT_TRUE(bridge.CancelRequestCallback(0));
  EXPECT_EQ(bridge.pending_count(), 0u);
  EXPECT_FALSE(bridge.ExecuteRequestCallback(0, false, "late"));
  EXPECT_EQ(Log(), "");
}

TEST_F(RenderHalf, AReleasedContextDropsItsCallsAndIgnoresLateReplies) {
  ASSERT_TRUE(bridge.CallRequest("Slow", "{}", Eval("ok"), Eval("bad")));
  ASSERT_TRUE(bridge.RegisterJSFunction("pageFn", Eval("ok")));
  // Drops what belongs to the context on both sides: the calls waiting for a reply and the
  // functions the page registered. The second registration of "pageFn" below succeeds only because
  // the first is gone.
  bridge.RemoveContextCallbacks(ctx);
  EXPECT_EQ(bridge.pending_count(), 0u);
  EXPECT_FALSE(bridge.ExecuteRequestCallback(0, false, "late"));
  EXPECT_TRUE(bridge.RegisterJSFunction("pageFn", Eval("ok"))) << "the frame's page functions went with it";
  EXPECT_EQ(Log(), "");
}

// The render half refuses before anything is sent: a document of another
// origin (its frame's URL does not matter), a catalogue document under a page
// of another origin, and names or params that the program would get cut or
// changed.
TEST_F(RenderHalf, CallsFromOtherOriginsOrWithBrokenTextAreNeverSent) {
  struct Case {
    const char* origin;
    const char* top;
  } cases[] = {{"https://evil.test", "https://evil.test"}, {"https://catalogue.test", "https://catalogue.test"},
               {"null", "null"},   {"", ""},
               {kCatalogue, "https://evil.test"},        {kCatalogue, "null"},
               {kCatalogue, ""}};
  for (const auto& c : cases) {
    CefRefPtr<CefV8Context> other = Record(c.origin, c.top);
    // Entered on top of `ctx`, so the calls below are judged by this row's origins. The Exit makes
    // `ctx` current again, which the text checks after the loop need: there the origin is allowed
    // and only the text can be the reason for a refusal.
    other->Enter();
    EXPECT_FALSE(bridge.CallRequest("Known", "{}", Eval("ok"), nullptr)) << c.origin << " under " << c.top;
    EXPECT_FALSE(bridge.CallCppFunction("Known", "{}", Eval("ok"))) << c.origin << " under " << c.top;
    other->Exit();
    cef_layer::ReleaseContext(other);
  }
  // The explicit length 8 keeps the zero character and the "x" behind it; built from the pointer
  // alone, the string would end after "Report". The other two hold one half of a surrogate pair
  // without its partner.
  std::u16string nul(u"Report\0x", 8), lone(u"Report\xD800"), trailing(u"{}\xDC00");
  EXPECT_FALSE(bridge.CallRequest(CefString(nul), "{}", Eval("ok"), nullptr));
  EXPECT_FALSE(bridge.CallRequest(CefString(lone), "{}", Eval("ok"), nullptr));
  EXPECT_FALSE(bridge.CallCppFunction("Report", CefString(trailing), Eval("ok")));
  EXPECT_FALSE(bridge.CallCppFunction("Report", CefString(std::u16string(u"{}\0", 3)), Eval("ok")));
  EXPECT_TRUE(browser->sent.empty());
  // A refused call uses up no id: after all the attempts above, the counter has not moved.
  EXPECT_EQ(bridge.next_page_callback_id(), 0);
  // U+1F600 is the pair D83D DE00 in UTF-16, so surrogates are accepted when both halves stand
  // together.
  EXPECT_TRUE(bridge.CallCppFunction("Report", CefString(u"{\"t\":\"\U0001F600\"}"), Eval("ok"))) << "a pair is text";
  EXPECT_EQ(browser->sent.size(), 1u);
}

}  // namespace
