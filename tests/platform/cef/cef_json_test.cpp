#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "platform/cef/cef_json.h"

namespace {

std::string Write(const CefRefPtr<CefValue>& v) { return CefWriteJSON(v, JSON_WRITER_DEFAULT).ToString(); }
CefRefPtr<CefValue> Parse(const std::string& text) { return CefParseJSON(CefString(text), JSON_PARSER_RFC); }

TEST(CefJson, WriterOrdersKeysAndEscapesAsTheEngine) {
  CefRefPtr<CefDictionaryValue> d = CefDictionaryValue::Create();
  d->SetInt("state", 1);
  d->SetInt("softid", 123);
  d->SetInt("progress", 40);
  CefRefPtr<CefValue> v = CefValue::Create();
  v->SetDictionary(d);
  EXPECT_EQ(Write(v), "{\"progress\":40,\"softid\":123,\"state\":1}");

  struct Case {
    const char* text;
    const char* json;
  } strings[] = {
      {"<b>", "\"\\u003Cb>\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\t\x01", "\"\\n\\t\\u0001\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
      {"中文😀", "\"中文😀\""},
  };
  for (const auto& c : strings) {
    CefRefPtr<CefValue> s = CefValue::Create();
    s->SetString(CefString(c.text));
    EXPECT_EQ(Write(s), c.json) << c.text;
  }
  CefRefPtr<CefValue> num = CefValue::Create();
  num->SetDouble(5.0);
  EXPECT_EQ(Write(num), "5.0");
  num->SetDouble(0.1);
  EXPECT_EQ(Write(num), "0.1");
  num->SetDouble(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(Write(num), "");
}

TEST(CefJson, ParserIsStrictAndTypesNumbersAsTheEngine) {
  const char* refused[] = {"{\"a\":1,}", "[1,]", "{'a':1}", "01", "NaN", "\"\x01\"", "1 2", "\"\\ud800\"",
                           "\"\xC3\x28\"", "//c\n1", ""};
  for (const char* text : refused)
    EXPECT_FALSE(CefParseJSON(text, std::strlen(text), JSON_PARSER_RFC)) << text;

  auto v = Parse("{\"i\":40,\"d\":40.0,\"big\":3000000000,\"e\":1e2,\"s\":\"40\",\"k\":1,\"k\":2}");
  ASSERT_TRUE(v);
  auto d = v->GetDictionary();
  EXPECT_EQ(d->GetType("i"), VTYPE_INT);
  EXPECT_EQ(d->GetType("d"), VTYPE_DOUBLE);
  EXPECT_EQ(d->GetType("big"), VTYPE_DOUBLE);
  EXPECT_EQ(d->GetType("e"), VTYPE_DOUBLE);
  EXPECT_EQ(d->GetInt("d"), 0);  // a double never reads as an int
  EXPECT_EQ(d->GetInt("s"), 0);
  EXPECT_EQ(d->GetInt("missing"), 0);
  EXPECT_EQ(d->GetInt("k"), 2);  // the last of a repeated key wins
  EXPECT_DOUBLE_EQ(d->GetDouble("i"), 40.0);

  auto pair = Parse("\"\\ud83d\\ude00\"");
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->GetString().ToString(), "😀");
  EXPECT_TRUE(Parse(std::string(200, '[') + std::string(200, ']')));
  EXPECT_FALSE(Parse(std::string(202, '[') + std::string(202, ']')));
}

}  // namespace
