#include <gtest/gtest.h>

#include "platform/cef/cef_command_line.h"
#include "platform/cef/cef_process_message.h"
#include "platform/cef/message_codec.h"
#include "platform/cef/v8_contexts.h"

namespace {

struct CefSettingsLike {
  cef_string_t field;
};

TEST(CefString, ConvertsAndBindsToRecordFields) {
  CefSettingsLike record;
  CefString(&record.field) = std::u16string(u"C:\\数据\\");
  EXPECT_EQ(record.field.text, u"C:\\数据\\");
  EXPECT_EQ(CefString(&record.field).ToString(), "C:\\数据\\");
  EXPECT_EQ(CefString("\xFF").ToString16(), u"\uFFFD");
  EXPECT_EQ(CefString(std::u16string(1, char16_t(0xD800))).ToString(), "\xEF\xBF\xBD");
  EXPECT_TRUE(CefString("a") < CefString("b"));
}

TEST(CefListValue, TypedGettersAndReadOnly) {
  CefRefPtr<CefListValue> l = CefListValue::Create();
  l->SetString(0, "x");
  l->SetInt(2, 7);
  EXPECT_EQ(l->GetSize(), 3u);
  EXPECT_EQ(l->GetType(1), VTYPE_NULL);
  EXPECT_EQ(l->GetInt(0), 0);
  EXPECT_EQ(l->GetString(2).ToString(), "");
  EXPECT_EQ(l->GetInt(9), 0);
  l->SetReadOnly();
  EXPECT_FALSE(l->SetInt(0, 1));
  EXPECT_EQ(l->GetString(0).ToString(), "x");
}

TEST(MessageCodec, RoundTripsEveryElementType) {
  CefRefPtr<CefListValue> l = CefListValue::Create();
  l->SetBool(0, true);
  l->SetInt(1, -5);
  l->SetDouble(2, 2.5);
  l->SetString(3, "中文😀");
  l->SetBinary(4, CefBinaryValue::Create("ab", 2));
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  inner->SetInt(0, 1);
  l->SetList(5, inner);
  CefRefPtr<CefDictionaryValue> d = CefDictionaryValue::Create();
  d->SetString("k", "v");
  l->SetDictionary(6, d);
  l->SetNull(7);

  GVariant* tuple = g_variant_ref_sink(cef_layer::ListToTuple(l));
  EXPECT_STREQ(g_variant_get_type_string(tuple), "(bidsayava{sv}mv)");
  GVariant* wrapped = g_variant_ref_sink(cef_layer::WrapWithSender(tuple, "https://a/", "https://top/", true, 42));
  cef_layer::Unwrapped u;
  ASSERT_TRUE(cef_layer::UnwrapSender(wrapped, u));
  EXPECT_EQ(u.sender, "https://a/");
  EXPECT_EQ(u.top, "https://top/");
  EXPECT_TRUE(u.main_frame);
  EXPECT_EQ(u.frame_id, 42u);
  CefRefPtr<CefListValue> back = cef_layer::TupleToList(u.tuple);
  g_variant_unref(u.tuple);
  g_variant_unref(wrapped);
  g_variant_unref(tuple);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetSize(), 8u);
  EXPECT_TRUE(back->GetBool(0));
  EXPECT_EQ(back->GetInt(1), -5);
  EXPECT_DOUBLE_EQ(back->GetDouble(2), 2.5);
  EXPECT_EQ(back->GetString(3).ToString(), "中文😀");
  EXPECT_EQ(back->GetBinary(4)->GetSize(), 2u);
  EXPECT_EQ(back->GetList(5)->GetInt(0), 1);
  EXPECT_EQ(back->GetDictionary(6)->GetString("k").ToString(), "v");
  EXPECT_EQ(back->GetType(7), VTYPE_NULL);

  GVariant* empty = g_variant_ref_sink(cef_layer::ListToTuple(CefListValue::Create()));
  EXPECT_STREQ(g_variant_get_type_string(empty), "()");
  g_variant_unref(empty);
  GVariant* odd = g_variant_ref_sink(g_variant_new("(u)", 3u));
  EXPECT_FALSE(cef_layer::TupleToList(odd)) << "an element of unknown type drops the message";
  g_variant_unref(odd);
}

TEST(CefProcessMessage, IsInvalidOnceSent) {
  auto m = CefProcessMessage::Create("CallRequest");
  EXPECT_TRUE(m->IsValid());
  m->Invalidate();
  EXPECT_FALSE(m->IsValid());
  EXPECT_TRUE(m->Copy()->IsValid());
}

TEST(CefCommandLine, SwitchesInOrder) {
  const char* argv[] = {"prog", "--type=renderer", "--no-proxy-server", "file"};
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->InitFromArgv(4, argv);
  EXPECT_EQ(line->GetSwitchValue("type").ToString(), "renderer");
  EXPECT_TRUE(line->HasSwitch("no-proxy-server"));
  line->AppendSwitchWithValue("a", "b");
  ASSERT_EQ(line->SwitchOrder().size(), 3u);
  EXPECT_EQ(line->SwitchOrder()[2].ToString(), "a");
}

TEST(ExtensionSource, FindsAndRemovesNativeDeclarations) {
  auto src = cef_layer::ParseExtensionSource(
      "f = function() { native function call(); return call(1); };\n"
      "g = function() {native  function register ( ) ;  native function call(); };");
  ASSERT_EQ(src.natives.size(), 2u);
  EXPECT_EQ(src.natives[0], "call");
  EXPECT_EQ(src.natives[1], "register");
  EXPECT_EQ(src.code.find("native"), std::string::npos);
  EXPECT_NE(src.code.find("return call(1);"), std::string::npos);
}

}  // namespace
