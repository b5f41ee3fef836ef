// The V8 emulation on a JavaScriptCore context of the test's own.
#include <gtest/gtest.h>

#include "platform/cef/v8_contexts.h"

namespace {

class RecordingHandler : public CefV8Handler {
 public:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    calls.push_back(name.ToString());
    last_args = arguments;
    if (!throw_text.empty()) exception = throw_text;
    if (answer) retval = CefV8Value::CreateString("answer");
    return handled;
  }
  std::vector<std::string> calls;
  CefV8ValueList last_args;
  bool handled = true;
  bool answer = false;
  std::string throw_text;
  IMPLEMENT_REFCOUNTING(RecordingHandler);
};

struct Eval {
  CefRefPtr<CefV8Value> value;
  std::string error;
};
Eval EvalIn(const CefRefPtr<CefV8Context>& ctx, const std::string& code) {
  Eval out;
  CefRefPtr<CefV8Exception> e;
  ctx->Eval(code, "test", 1, out.value, e);
  if (e) out.error = e->GetMessage().ToString();
  return out;
}

class V8Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = cef_layer::CreateDetachedContext();
    ctx->Enter();
    handler = new RecordingHandler();
    auto fn = CefV8Value::CreateFunction("native", handler.get());
    ctx->GetGlobal()->SetValue("native", fn, V8_PROPERTY_ATTRIBUTE_NONE);
  }
  void TearDown() override { ctx->Exit(); }
  CefRefPtr<CefV8Context> ctx;
  CefRefPtr<RecordingHandler> handler;
};

TEST_F(V8Test, HandlerContractDecidesWhatThePageSees) {
  struct Case {
    bool handled;
    const char* text;
    bool answer;
    const char* result;  // typeof/value seen by the page, or "throws:<text>"
  } cases[] = {
      {false, "not thrown", false, "undefined"},
      {false, "", true, "undefined"},
      {true, "", true, "answer"},
      {true, "", false, "undefined"},
      {true, "thrown text", false, "throws:thrown text"},
  };
  for (const auto& c : cases) {
    handler->handled = c.handled;
    handler->throw_text = c.text;
    handler->answer = c.answer;
    Eval r = EvalIn(ctx, "(function(){ try { return String(native(1, 'x')); } catch (e) { return 'throws:' + e.message; } })()");
    ASSERT_TRUE(r.value) << r.error;
    EXPECT_EQ(r.value->GetStringValue().ToString(), c.result);
  }
  ASSERT_EQ(handler->last_args.size(), 2u);
  EXPECT_TRUE(handler->last_args[0]->IsInt());
  EXPECT_TRUE(handler->last_args[1]->IsString());
}

TEST_F(V8Test, ValueTypesFollowV8) {
  struct Case {
    const char* code;
    bool is_object, is_function, is_string, is_int, is_array;
  } cases[] = {
      {"({})", true, false, false, false, false},
      {"(function(){})", true, true, false, false, false},
      {"[1]", true, false, false, false, true},
      {"'s'", false, false, true, false, false},
      {"new String('s')", true, false, false, false, false},
      {"7", false, false, false, true, false},
      {"7.5", false, false, false, false, false},
      {"3000000000", false, false, false, false, false},
  };
  for (const auto& c : cases) {
    Eval r = EvalIn(ctx, c.code);
    ASSERT_TRUE(r.value) << c.code;
    EXPECT_EQ(r.value->IsObject(), c.is_object) << c.code;
    EXPECT_EQ(r.value->IsFunction(), c.is_function) << c.code;
    EXPECT_EQ(r.value->IsString(), c.is_string) << c.code;
    EXPECT_EQ(r.value->IsInt(), c.is_int) << c.code;
    EXPECT_EQ(r.value->IsArray(), c.is_array) << c.code;
  }
  Eval obj = EvalIn(ctx, "Object.create({inherited: 1})");
  EXPECT_TRUE(obj.value->HasValue("inherited"));
  EXPECT_EQ(EvalIn(ctx, "42").value->GetStringValue().ToString(), "") << "not a string";
}

TEST_F(V8Test, FunctionCallsSwallowExceptionsAndReleasedContextsCallNothing) {
  Eval thrower = EvalIn(ctx, "(function(){ throw new Error('boom'); })");
  EXPECT_FALSE(thrower.value->ExecuteFunction(nullptr, {}));
  Eval fn = EvalIn(ctx, "(function(a){ return a + 1; })");
  auto r = fn.value->ExecuteFunction(nullptr, {CefV8Value::CreateInt(1)});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetIntValue(), 2);

  cef_layer::ReleaseContext(ctx);
  EXPECT_FALSE(ctx->IsValid());
  EXPECT_FALSE(fn.value->IsValid());
  EXPECT_FALSE(fn.value->ExecuteFunction(nullptr, {}));
}

TEST_F(V8Test, StringsComeThroughUnitForUnit) {
  struct Case {
    const char* code;
    std::u16string units;
  } cases[] = {
      {"'Report\\u0000x'", std::u16string(u"Report\0x", 8)},
      {"'a\\uD800b'", u"a\xD800" u"b"},
      {"'\\uDC00'", u"\xDC00"},
      {"'\\uD83D\\uDE00 \u4E2D'", u"\U0001F600 \u4E2D"},
      {"'q\\\"\\\\/\\n\\t\\u0001'", u"q\"\\/\n\t\x01"},
      {"''", u""},
  };
  for (const auto& c : cases) {
    Eval r = EvalIn(ctx, c.code);
    ASSERT_TRUE(r.value) << c.code << r.error;
    EXPECT_EQ(r.value->GetStringValue().ToString16(), c.units) << c.code;
  }
}

// A page function that ends its own context while it is being called (its
// frame goes away) returns normally; nothing of the context is used after.
class ReleasingHandler : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
               CefString&) override {
    cef_layer::ReleaseContext(CefV8Context::GetCurrentContext());
    return true;
  }
  IMPLEMENT_REFCOUNTING(ReleasingHandler);
};

TEST_F(V8Test, AFunctionThatReleasesItsContextWhileCalledReturnsSafely) {
  CefRefPtr<CefV8Handler> releasing = new ReleasingHandler();
  ctx->GetGlobal()->SetValue("release", CefV8Value::CreateFunction("release", releasing), V8_PROPERTY_ATTRIBUTE_NONE);
  Eval fn = EvalIn(ctx, "(function(a){ release(); return {after: a}; })");
  ASSERT_TRUE(fn.value);
  EXPECT_FALSE(fn.value->ExecuteFunction(nullptr, {CefV8Value::CreateString("x")})) << "no value of a released context";
  EXPECT_FALSE(ctx->IsValid());
  EXPECT_FALSE(fn.value->IsValid());
}

TEST(V8Extensions, RegisteredOnlyWhileOpenAndInstalledWithHiddenNatives) {
  CefRefPtr<RecordingHandler> handler = new RecordingHandler();
  handler->answer = true;
  EXPECT_FALSE(CefRegisterExtension("late", "this.x = 1;", handler.get()));
  cef_layer::SetExtensionRegistrationOpen(true);
  EXPECT_TRUE(CefRegisterExtension("v8/test",
                                   "if (!this.Api) this.Api = {};\n"
                                   "(function() { Api.go = function(a) { native function go(); return go(a, 2); }; })();\n"
                                   "this.ranWithThis = (this === globalThis);",
                                   handler.get()));
  EXPECT_TRUE(CefRegisterExtension("v8/broken", "throw new Error('no');", handler.get()));
  cef_layer::SetExtensionRegistrationOpen(false);

  CefRefPtr<CefV8Context> ctx = cef_layer::CreateDetachedContext();
  cef_layer::InstallExtensions(ctx);
  Eval r = EvalIn(ctx, "[typeof go, typeof Api.go, Api.go('a'), ranWithThis].join(',')");
  ASSERT_TRUE(r.value) << r.error;
  EXPECT_EQ(r.value->GetStringValue().ToString(), "undefined,function,answer,true");
  ASSERT_EQ(handler->calls.size(), 1u);
  EXPECT_EQ(handler->calls[0], "go");
}

}  // namespace
