/*
 * Pins down the exact results of the text helpers for sizes, splitting, trimming, URL encoding,
 * command-line values and code page conversion. Most tests walk a table of inputs and expected
 * texts, with a trace that names the failing row. The helpers share no state here, so the tests
 * can run in any order.
 */
#include "foundation/string_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/urlEncode.h"
#include "platform/os/text.h"

namespace {

using Pieces = std::vector<std::u16string>;

// The unit changes at 1000 but the division is by 1024, so 1000 bytes show as 0.9KB. Small values
// keep one decimal, cut off; the cases from 100 up show none. GB is the largest unit, so 2^40
// bytes give 1024GB, and zero is shown in KB.
TEST(StringUtils, FormatByteSize) {
  struct Case {
    std::uint64_t bytes;
    const char16_t* text;
  };
  const Case cases[] = {
      {0, u"0KB"},
      {1, u"1B"},
      {999, u"999B"},
      {1000, u"0.9KB"},            // 0.977 KB cut, not rounded
      {1536, u"1.5KB"},
      {102400, u"100KB"},
      {102503, u"101KB"},          // 100.1 KB: a first decimal adds one
      {999999, u"977KB"},
      {1000000, u"0.9MB"},
      {1048576, u"1.0MB"},
      {157286400, u"150MB"},
      {157600973, u"151MB"},       // 150.3 MB
      {5000000000ull, u"4.6GB"},
      {1099511627776ull, u"1024GB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(FormatByteSize(c.bytes), c.text);
  }
}

// Empty pieces between or after separators are kept, but text that is blank throughout gives no
// pieces at all.
TEST(StringUtils, SplitTrimW) {
  struct Case {
    const char16_t* text;
    Pieces pieces;
  };
  const Case cases[] = {
      {u" a , b ", {u"a", u"b"}},
      {u"", {}},
      {u" \t\r\n\v\f", {}},
      {u"a,,b", {u"a", u"", u"b"}},
      {u"a,", {u"a", u""}},
      {u",a", {u"", u"a"}},
      {u",", {u"", u""}},
      {u"  single  ", {u"single"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::Utf16ToUtf8(c.text));
    // Starts with an old entry to show that the output is replaced, not appended to.
    Pieces pieces = {u"stale"};
    SplitTrimW(c.text, u',', pieces);
    EXPECT_EQ(pieces, c.pieces);
  }
  std::vector<std::string> narrow = {"stale"};
  SplitTrimBySemicolon(" x ;y;", narrow);
  EXPECT_EQ(narrow, (std::vector<std::string>{"x", "y", ""}));
  std::u16string wide = u"\t a b \r\n";
  TrimW(wide);
  EXPECT_EQ(wide, u"a b");
  std::string blank = " \v ";
  Trim(blank);
  EXPECT_EQ(blank, "");
}

// The second argument is a set of single characters, not one separator string. Runs of them count
// as one break.
TEST(StringUtils, SplitByDelimitersDropsEmptyTokens) {
  EXPECT_EQ(SplitByDelimiters(u";a||b;", u";|"), (Pieces{u"a", u"b"}));
  EXPECT_EQ(SplitByDelimiters(u"a", u";|"), (Pieces{u"a"}));
  EXPECT_EQ(SplitByDelimiters(u";;|", u";|"), Pieces{});
  EXPECT_EQ(SplitByDelimiters(u"", u";|"), Pieces{});
  EXPECT_EQ(SplitByDelimiters(u" x  y ", u" "), (Pieces{u"x", u"y"}));
}

// Works on UTF-8 bytes, not characters. Only ASCII letters and digits pass unchanged, so even "-",
// "_", "." and "~" are escaped.
TEST(StringUtils, UrlEncode) {
  EXPECT_EQ(UrlEncode("\xE4\xB8\xAD"), "%E4%B8%AD");
  EXPECT_EQ(UrlEncode("a b-c"), "a+b%2Dc");
  // Line ends and tabs survive the trip: only the space travels as "+".
  EXPECT_EQ(UrlEncode("\t\n\v\f\r"), "%09%0A%0B%0C%0D");
  EXPECT_EQ(UrlEncode("aZ09~_.\xFF"), "aZ09%7E%5F%2E%FF");
}

TEST(StringUtils, GetCmdLineParam) {
  // Must outlive the table, which holds pointers into it.
  const std::u16string line = u"-open_opction=1 -from=5 -page=uninstall";
  struct Case {
    const char16_t* name;
    const char16_t* command_line;
    const char16_t* value;
  };
  const Case cases[] = {
      {u"-page", line.c_str(), u"uninstall"},
      {u"-from", line.c_str(), u"5"},
      {u"-open_opction", line.c_str(), u"1"},
      {u"-download", line.c_str(), u""},
      {u"-page", u"Orlenmark.exe -page=\"soft\" -x", u"soft\""},  // keeps the closing quote
      {u"-page", u"-page=\"a \"b", u"a"},                         // a blank before a quote: two dropped
      {u"-page", u"-page soft", u" sof"},                         // no "=": the blank stays, the last character goes
      {u"-page", u"-PAGE=x", u""},                                // names are case-sensitive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::Utf16ToUtf8(c.command_line));
    EXPECT_EQ(GetCmdLineParam(c.name, c.command_line), c.value);
  }
}

// The expected bytes hold where the system code page is GBK. The literals are split before "A"
// because a hex escape would otherwise take it in as another digit.
TEST(StringUtils, Utf8ToAnsiUsesTheSystemCodePage) {
  EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD" "A"), "\xD6\xD0" "A");  // GBK
  EXPECT_EQ(Utf8ToAnsi("\xF0\x9F\x98\x80"), "?");              // not in GBK: lost
}

}  // namespace
