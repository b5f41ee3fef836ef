// CefJSHandler::Execute on a JavaScriptCore context of the test's own: every
// argument check and its exception text, and what reaches the bridge.
#include <gtest/gtest.h>

#include "browser/cef_js_handler.h"
#include "platform/cef/v8_contexts.h"
#include "tests/browser/fake_browser.h"

namespace {

// Fixture that calls the handler as a page's script would. Context and bridge are given the same
// origin, so the origin rule passes and a refusal comes from the argument checks under test.
class JsHandlerTest : public ::testing::Test {
 protected:
  // The browser comes first because the context is recorded for its main frame. Entering the
  // context precedes the tests' calls, as the bridge judges a call by the context it is made in.
  void SetUp() override {
    browser = new testsupport::FakeBrowser(7);
    own = jsc_context_new();
    ctx = cef_layer::RecordContext(own, browser.get(), browser->main().get(), "https://catalogue.test");
    g_object_unref(own);
    browser->main()->context = ctx;
    ctx->Enter();
    bridge = std::make_shared<CefJSBridge>();
    bridge->SetPageOrigins({"https://catalogue.test"});
    handler = new CefJSHandler();
    handler->AttachJSBridge(bridge);
  }
  void TearDown() override {
    ctx->Exit();
    browser->main()->context = nullptr;
    cef_layer::ReleaseContext(ctx);
  }

  // Turns a JavaScript array literal into the argument list of a call, reading the elements by
  // their index as a name ("0", "1"). So "[{...}, 1]" stands for a call with two arguments and
  // "[]" for one with none.
  CefV8ValueList Args(const std::string& array_code) {
    CefRefPtr<CefV8Value> value;
    CefRefPtr<CefV8Exception> e;
    EXPECT_TRUE(ctx->Eval(array_code, "args", 1, value, e)) << array_code;
    CefV8ValueList out;
    int n = value->GetValue("length")->GetIntValue();
    for (int i = 0; i < n; ++i) out.push_back(value->GetValue(CefString(std::to_string(i))));
    return out;
  }

  struct Result {
    bool handled;
    std::string exception;
  };
  // Each call starts with an empty exception text, so what comes back was written by this call.
  Result Execute(const std::string& name, const std::string& array_code) {
    CefRefPtr<CefV8Value> retval;
    CefString exception;
    bool handled = handler->Execute(CefString(name), nullptr, Args(array_code), retval, exception);
    EXPECT_FALSE(retval) << "Execute never sets a return value";
    return {handled, exception.ToString()};
  }

  // SetUp gives up this reference as soon as the context is recorded, so the pointer owns nothing
  // afterwards; tests go through `ctx`.
  JSCContext* own = nullptr;
  CefRefPtr<testsupport::FakeBrowser> browser;
  CefRefPtr<CefV8Context> ctx;
  std::shared_ptr<CefJSBridge> bridge;
  CefRefPtr<CefJSHandler> handler;
};

// Each row has a single fault, so its text can come from one check only. An `onSuccess` that is
// present but undefined is refused, although leaving the member out is allowed, as "noCallbacks"
// in the next test shows. An unknown name gives false with an empty text.
TEST_F(JsHandlerTest, EveryBadCallGivesItsTextAndSendsNothing) {
  const std::string f = "function(){}";
  struct Case {
    const char* name;
    std::string args;
    const char* text;
  } cases[] = {
      {"CallRequest", "[]", "Invalid arguments; expecting a single object"},
      {"CallRequest", "[{fnName:'a',params:'{}'}, 1]", "Invalid arguments; expecting a single object"},
      {"CallRequest", "['text']", "Invalid arguments; expecting a single object"},
      {"CallRequest", "[{params:'{}'}]",
       "Invalid arguments; object member 'fnName' is required and must have type string"},
      {"CallRequest", "[{fnName:5, params:'{}'}]",
       "Invalid arguments; object member 'fnName' is required and must have type string"},
      {"CallRequest", "[{fnName:'a'}]",
       "Invalid arguments; object member 'params' is required and must have type JSON string"},
      {"CallRequest", "[{fnName:'a', params:{a:1}}]",
       "Invalid arguments; object member 'params' is required and must have type JSON string"},
      {"CallRequest", "[{fnName:'a', params:'{}', onSuccess:1}]",
       "Invalid arguments; object member 'onSuccess' must have type function"},
      {"CallRequest", "[{fnName:'a', params:'{}', onSuccess:undefined}]",
       "Invalid arguments; object member 'onSuccess' must have type function"},
      {"CallRequest", "[{fnName:'a', params:'{}', onSuccess:" + f + ", onFailure:'x'}]",
       "Invalid arguments; 'onFailure' must have type function"},
      {"call", "['a']", "Invalid arguments."},
      {"call", "['a', {a:1}]", "Invalid arguments."},
      {"call", "['a', '{}']", "Invalid arguments."},
      {"call", "['a', undefined, " + f + "]", "Invalid arguments."},
      {"call", "[1, " + f + "]", "Invalid arguments."},
      {"register", "['a']", "Invalid arguments."},
      {"register", "['a', 'b']", "Invalid arguments."},
      {"unknown", "[1, 2]", ""},
  };
  for (const auto& c : cases) {
    Result r = Execute(c.name, c.args);
    EXPECT_FALSE(r.handled) << c.name << " " << c.args;
    EXPECT_EQ(r.exception, c.text) << c.name << " " << c.args;
  }
  // Checked after all rows: a refusal must come before the bridge sends a message or takes an id.
  EXPECT_TRUE(browser->sent.empty());
  EXPECT_EQ(bridge->next_page_callback_id(), 0);
}

// "call" with two arguments sends "{}" as params, and with three it sends the middle one. For
// "CallRequest" an empty string is valid params, because only the type is checked, and it arrives
// empty.
TEST_F(JsHandlerTest, GoodCallsSendTheirParams) {
  EXPECT_TRUE(Execute("CallRequest", "[{fnName:'GetInterfaceVer', params:'{\"type\":1}', onSuccess:function(){}}]").handled);
  EXPECT_TRUE(Execute("call", "['one', function(){}]").handled);
  EXPECT_TRUE(Execute("call", "['two', '{\"a\":1}', function(){}]").handled);
  EXPECT_TRUE(Execute("CallRequest", "[{fnName:'noCallbacks', params:''}]").handled);
  ASSERT_EQ(browser->sent.size(), 4u);
  struct Sent {
    const char* name;
    const char* params;
  } expected[] = {{"GetInterfaceVer", "{\"type\":1}"}, {"one", "{}"}, {"two", "{\"a\":1}"}, {"noCallbacks", ""}};
  for (std::size_t i = 0; i < 4; ++i) {
    // A request has the name at index 0, the params at 1 and the id at 2, unlike a reply, where
    // the id comes first. Ids follow the order of the calls across both functions, so the row
    // number is the expected id.
    auto args = browser->sent[i]->GetArgumentList();
    EXPECT_EQ(browser->sent[i]->GetName().ToString(), "CallRequest");
    EXPECT_EQ(args->GetString(0).ToString(), expected[i].name);
    EXPECT_EQ(args->GetString(1).ToString(), expected[i].params);
    EXPECT_EQ(args->GetInt(2), static_cast<int>(i));
  }
}

// The second function is refused, not put in place of the first, and the script learns of it
// through the exception text.
TEST_F(JsHandlerTest, RegisterTwiceInOneFrameFails) {
  EXPECT_TRUE(Execute("register", "['page', function(){}]").handled);
  Result again = Execute("register", "['page', function(){}]");
  EXPECT_FALSE(again.handled);
  EXPECT_EQ(again.exception, "Failed to register function.");
}

// The arguments are valid here, but the detached context has no browser to send through. The
// failure therefore comes from the bridge, and the handler names the function in its text,
// including one outside ASCII.
TEST(JsHandlerWithoutBrowser, CallsThatCannotBeSentFail) {
  CefRefPtr<CefV8Context> ctx = cef_layer::CreateDetachedContext();
  ctx->Enter();
  CefRefPtr<CefJSHandler> handler = new CefJSHandler();
  auto bridge = std::make_shared<CefJSBridge>();
  handler->AttachJSBridge(bridge);
  CefRefPtr<CefV8Value> args, fn;
  CefRefPtr<CefV8Exception> e;
  // The parentheses make the braces an object literal; without them the script would be read as a
  // block.
  ASSERT_TRUE(ctx->Eval("({fnName:'GetInterfaceVer', params:'{}'})", "t", 1, args, e));
  ASSERT_TRUE(ctx->Eval("(function(){})", "t", 1, fn, e));
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  EXPECT_FALSE(handler->Execute("CallRequest", nullptr, {args}, retval, exception));
  EXPECT_EQ(exception.ToString(), "Failed to call function GetInterfaceVer.");
  // The same variable serves both calls, so it is emptied to keep the first text from being taken
  // for the second.
  exception = CefString();
  EXPECT_FALSE(handler->Execute("call", nullptr, {CefV8Value::CreateString("名字"), fn}, retval, exception));
  EXPECT_EQ(exception.ToString(), "Failed to call function 名字.");
  // The second call brought a callback; since sending failed, it must not stay behind waiting for
  // a reply that cannot come.
  EXPECT_EQ(bridge->pending_count(), 0u);
  ctx->Exit();
}

}  // namespace
