/*
 * Texts go through Document::Parse and come back as a type, a rewritten text or an error with
 * code, line and column. Most tests are tables: each row is parsed into a fresh Document under a
 * SCOPED_TRACE that names the row in a failure. The short texts are written in UTF-8 and turned
 * into UTF-16 by the shared helpers before parsing. One test goes below Document and drives the
 * parse of a single kind through a hand-made Reader, and the last one tries the nesting limit from
 * both sides.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/PvJsonEx.h"
#include "tests/foundation/json_test_util.h"

namespace {

using jsontest::Reparse;
using jsontest::W;
using PvJsonEx::Document;

// `written` is read only after a successful parse, so rows that expect TypeNone may leave it null.
struct RootCase {
  const char* text;
  int type;              // TypeNone: the parse fails
  const char* written;   // the document written back
};

// A number root stops at the first character that is no digit, so "3.5" gives 3 and "1e5" gives 1.
// The wrapped row is 99999999999999999999 - 5 * 18446744073709551616 = 7766279631452241919, which
// is below 2^63 and so stays positive.
TEST(JsonParse, RootKindsAndWhatTheyAccept) {
  const RootCase cases[] = {
      {"true", PvJsonEx::TypeBool, "true"},
      {"true,", PvJsonEx::TypeBool, "true"},
      {"trueish", PvJsonEx::TypeBool, "true"},
      {"false", PvJsonEx::TypeBool, "false"},
      {"  true", PvJsonEx::TypeNone, nullptr},  // no blanks before a bool root
      {"-7", PvJsonEx::TypeLongLong, "-7"},
      {"3.5", PvJsonEx::TypeLongLong, "3"},     // a root is never a double
      {"1e5", PvJsonEx::TypeLongLong, "1"},
      {"99999999999999999999", PvJsonEx::TypeLongLong, "7766279631452241919"},  // wraps mod 2^64
      {"-9223372036854775808", PvJsonEx::TypeLongLong, "-9223372036854775808"},
      {" 5", PvJsonEx::TypeNone, nullptr},
      {"null", PvJsonEx::TypeNone, nullptr},
      {"", PvJsonEx::TypeNone, nullptr},
      {"\"x\"", PvJsonEx::TypeString, "\"x\""},
      {" \n\"x\" tail", PvJsonEx::TypeString, "\"x\""},
      {"[]", PvJsonEx::TypeArray, "[]"},
      {"[ \t\r\n]", PvJsonEx::TypeArray, "[]"},
      {"  [3.5]", PvJsonEx::TypeArray, "[3.500000]"},
      {"[-.5,-0.25,7.]", PvJsonEx::TypeArray, "[-0.500000,-0.250000,7.000000]"},
      {"{}", PvJsonEx::TypeObject, "{}"},
      {"{ }", PvJsonEx::TypeObject, "{}"},
      {"{\"a\":[],\"b\":{ },\"c\":[{}]}", PvJsonEx::TypeObject, "{\"a\":[],\"b\":{},\"c\":[{}]}"},
      {"[null,true,false,-1,\"s\"]", PvJsonEx::TypeArray, "[null,true,false,-1,\"s\"]"},
      {"{\"a\":1,\"a\":2}", PvJsonEx::TypeObject, "{\"a\":2}"},  // the later duplicate stands
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Document doc;
    bool ok = doc.Parse(W(c.text));
    EXPECT_EQ(ok, c.type != PvJsonEx::TypeNone);
    // For the failing rows this also shows that a failed parse leaves no root behind.
    EXPECT_EQ(doc.GetType(), c.type);
    if (ok) {
      EXPECT_EQ(jsontest::U8(doc.Serialize()), c.written);
    }
  }
}

TEST(JsonParse, NumbersKeepTheirKindsInsideContainers) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"[3.5,-7,12345678901234]"));
  EXPECT_EQ(doc[0u].GetType(), PvJsonEx::TypeDouble);
  // The cast is unchecked and relies on the element being a double. 3.5 has an exact binary form,
  // so no rounding blurs the comparison.
  EXPECT_DOUBLE_EQ(static_cast<PvJsonEx::ValueDOUBLE*>(doc[0u].value())->number(), 3.5);
  EXPECT_EQ(doc[1u].GetType(), PvJsonEx::TypeLongLong);
  EXPECT_EQ(doc[1u].GetInt64(), -7);
  EXPECT_EQ(doc[2u].GetInt64(), 12345678901234);
}

TEST(JsonParse, EscapesBecomeTheirCodeUnits) {
  Document doc;
  ASSERT_TRUE(doc.Parse(uR"(["\u0041\u00e9\u00E9\uD83D\uDE00", "\"\\\/\b\f\n\r\t", "raw	tab"])"));
  EXPECT_EQ(std::u16string(doc[0u].GetString()), u"Aéé\U0001F600");
  EXPECT_EQ(std::u16string(doc[1u].GetString()), u"\"\\/\b\f\n\r\t");
  EXPECT_EQ(std::u16string(doc[2u].GetString()), u"raw\ttab");
}

// Lines and columns count from 1: the empty text reports 1 and 1.
struct ErrorCase {
  const char* text;
  int code;
  int line;
  int column;
};

// The document reports the error of its last root try, the object one, so
// most cases sit inside an object.
TEST(JsonParse, ErrorCodesWithLineAndColumn) {
  // The number starts at column 7, after the six characters {"a":[ before it. A run of 260
  // characters still parses; the 261st is refused where it stands, at column 6 + 261 = 267.
  const std::string long_number = "{\"a\":[0." + std::string(259, '1') + "]}";   // run of 261
  const std::string longest_number = "{\"a\":[0." + std::string(258, '1') + "]}";  // run of 260
  ASSERT_NE(Reparse(longest_number), "<fails>");
  const ErrorCase cases[] = {
      {"", 1, 1, 1},
      {"{", 1, 1, 1},
      {"[1,]", 1, 1, 1},
      {"{\"a\":1,}", 3, 1, 8},       // trailing comma in an object
      {"{\"a\":[1,]}", 9, 1, 9},    // trailing comma in an array
      {"{\"a\":\"abc", 4, 1, 10},
      {"{\"a\":\"abc\\", 4, 1, 11},
      {"{\"a\":[-]}", 5, 1, 8},
      {"{\"a\":[-x]}", 5, 1, 8},
      {"{\"a\":[-", 5, 1, 8},
      {"{\"a\":[1.2.3]}", 5, 1, 10},
      {long_number.c_str(), 5, 1, 267},
      {"{\"a\" 1}", 6, 1, 6},
      {"{\"a\"", 6, 1, 5},
      {"{\"a\":1 \"b\":2}", 7, 1, 8},
      {"{\"a\":[1e5]}", 7, 1, 8},
      {"{\"a\":[1", 7, 1, 8},
      {"{\"a\":\"\\q\"}", 8, 1, 8},
      {"{\"a\":\"\\u0000\"}", 8, 1, 8},
      {"{\"a\":\"\\u12G4\"}", 8, 1, 8},
      {"{\"a\":\"\\u00", 8, 1, 8},
      {"{\"a\":nul}", 9, 1, 6},
      {"{\"a\":}", 9, 1, 6},
      {"{\"a\":[1,\n2,\n3333x]}", 7, 3, 5},
      {"{\"a\":\"x\",\n\r \"b\" ; 1}", 6, 2, 7},  // a CR counts as a column
      {"{\"a\":{\"b\":[1,{\"c\":x}]}}", 9, 1, 19},  // the deepest error stands
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Document doc;
    EXPECT_FALSE(doc.Parse(W(c.text)));
    EXPECT_EQ(doc.GetType(), PvJsonEx::TypeNone);
    EXPECT_EQ(doc.error().code, c.code);
    EXPECT_EQ(doc.error().line, c.line);
    EXPECT_EQ(doc.error().column, c.column);
  }
}

TEST(JsonParse, ASuccessfulParseResetsTheErrorAndAFailedOneDropsTheRoot) {
  Document doc;
  ASSERT_FALSE(doc.Parse(u"{x"));
  // After the opening brace an object wants a key or its closing brace, so the x gives code 3.
  EXPECT_EQ(doc.error().code, 3);
  ASSERT_TRUE(doc.Parse(u"[1]"));
  EXPECT_EQ(doc.error().code, 0);
  EXPECT_EQ(doc.error().line, -1);
  EXPECT_EQ(doc.error().column, -1);
  // The text ends at its first NUL, as a wide C string would.
  ASSERT_FALSE(doc.Parse(std::u16string(u"{\"a\":\"x\0y\"}", 11)));
  // The cut leaves {"a":"x with its string still open, which is the same code 4 as an unterminated
  // string in the table above.
  EXPECT_EQ(doc.error().code, 4);
  ASSERT_FALSE(doc.Parse(u"nope"));
  EXPECT_EQ(doc.GetType(), PvJsonEx::TypeNone);
  EXPECT_EQ(doc.Serialize(), u"");
}

// Codes that a document never reports, because the object try comes last,
// still come from each kind's own parse.
TEST(JsonParse, EachKindReportsItsOwnOpeningError) {
  struct KindCase {
    int type;
    const char16_t* text;
    int code;
  };
  const KindCase cases[] = {
      {PvJsonEx::TypeArray, u"x", 10},
      {PvJsonEx::TypeArray, u"[", 10},
      {PvJsonEx::TypeObject, u"{", 1},
      {PvJsonEx::TypeString, u"\"", 3},
      {PvJsonEx::TypeString, u"x", 3},
      {PvJsonEx::TypeLongLong, u"x", 0},  // fails without a code
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // A new Error for each row keeps a code from an earlier row out of the last one, which expects
    // 0.
    PvJsonEx::Error error;
    PvJsonEx::Reader reader;
    reader.text = c.text;
    reader.error = &error;
    auto value = PvJsonEx::CreateValue(c.type, nullptr);
    EXPECT_FALSE(value->Parse(reader));
    EXPECT_EQ(error.code, c.code);
  }
}

TEST(JsonParse, NestingIsBoundedInsteadOfExhaustingTheStack) {
  auto nested = [](int arrays) {
    return "{\"a\":" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
  };
  // The outer object takes one level itself, so kMaxNesting - 1 arrays are the most that fit
  // inside it.
  EXPECT_NE(Reparse(nested(PvJsonEx::kMaxNesting - 1)), "<fails>");
  Document doc;
  EXPECT_FALSE(doc.Parse(W(nested(PvJsonEx::kMaxNesting))));
  EXPECT_EQ(doc.error().code, 9);
  // The text before the arrays is five characters long and the brackets fill columns 6 to 5 +
  // kMaxNesting, so the error stands just past the innermost opening bracket.
  EXPECT_EQ(doc.error().column, 6 + PvJsonEx::kMaxNesting);
  // The brackets are never closed, so the parse fails in any case; what counts is that it returns
  // at all at this depth. The run of objects below does the same for nesting through members.
  EXPECT_FALSE(doc.Parse(W(std::string(200000, '['))));
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  EXPECT_FALSE(doc.Parse(W(objects)));
  EXPECT_EQ(doc.error().code, 9);
  // With an array as the root there is no object to take a level, so the full kMaxNesting arrays
  // parse.
  EXPECT_NE(Reparse(std::string(PvJsonEx::kMaxNesting, '[') + std::string(PvJsonEx::kMaxNesting, ']')),
            "<fails>");
}

}  // namespace
