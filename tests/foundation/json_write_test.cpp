/*
 * Documents are built by handle access or by parsing, and their serialized text is compared with
 * the exact expected one. Covered are the escaping of single code units, the order of members, the
 * form of numbers and a round trip. The fixture at the end builds a locale with a decimal comma
 * and switches the process to it, to show that reading and writing numbers do not depend on it.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "foundation/PvJsonEx.h"
#include "tests/foundation/json_test_util.h"
#include "tests/support/temp_dir.h"

// POSIX leaves this declaration to the program; posix_spawnp below passes the variable on as the
// environment of the child.
extern char** environ;

namespace {

using jsontest::Reparse;
using jsontest::W;
using PvJsonEx::Document;

std::u16string WrittenString(std::u16string_view text) {
  Document doc;
  doc[u"s"].SetString(text);
  std::u16string out = doc.Serialize();
  // The wrapper is six characters in front and two behind: {"s":"A"} has 9, so one character from
  // position 6 remains.
  return out.substr(6, out.size() - 8);  // inside {"s":"…"}
}

TEST(JsonWrite, EscapingByCodeUnit) {
  struct Case {
    char16_t unit;
    const char16_t* written;
  };
  // Control characters without a short form and the units from 127 to 255 in the table are written
  // as four lowercase hex digits. From 0x100 on the unit stands as it is, even a lone surrogate.
  const Case cases[] = {
      {u'"', u"\\\""},     {u'\\', u"\\\\"},    {u'/', u"\\/"},      {8, u"\\b"},
      {9, u"\\t"},         {10, u"\\n"},        {12, u"\\f"},        {13, u"\\r"},
      {1, u"\\u0001"},     {11, u"\\u000b"},    {31, u"\\u001f"},    {127, u"\\u007f"},
      {0xE9, u"\\u00e9"},  {0xFF, u"\\u00ff"},  {0x100, u"\u0100"},  {u'A', u"A"},
      {u' ', u" "},        {u'~', u"~"},        {0x4E2D, u"\u4E2D"}, {0xD83D, u"\xD83D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.unit));
    EXPECT_EQ(WrittenString(std::u16string(1, c.unit)), c.written);
  }
}

TEST(JsonWrite, MembersStandInOrdinalUtf16KeyOrder) {
  EXPECT_EQ(Reparse(R"({"b":1,"a":2,"B":3})"), R"({"B":3,"a":2,"b":1})");
  // Code-unit order puts a surrogate pair (D83D…) before U+FFFD, unlike
  // code-point order.
  Document doc;
  doc[u"\uFFFD"].SetInt(1);
  doc[u"\U0001F600"].SetInt(2);
  doc[u""].SetInt(0);
  EXPECT_EQ(doc.Serialize(), u"{\"\":0,\"\U0001F600\":2,\"\uFFFD\":1}");
}

TEST(JsonWrite, NumbersAndCompactLayout) {
  EXPECT_EQ(Reparse("[1.0]"), "[1.000000]");
  // Six decimals are written, so 0.1234567 is rounded up to 0.123457 and 0.0000001 comes out as
  // zero.
  EXPECT_EQ(Reparse("[0.1234567, -2.5, 0.0000001]"), "[0.123457,-2.500000,0.000000]");
  EXPECT_EQ(Reparse("[ -9223372036854775807 , 0 ]"), "[-9223372036854775807,0]");
  Document doc;
  // The smallest int is written as a difference because 2147483648 does not fit an int.
  doc[u"n"].SetInt(-2147483647 - 1);
  doc[u"list"][1u].SetString(u"x");
  EXPECT_EQ(doc.Serialize(), u"{\"list\":[null,\"x\"],\"n\":-2147483648}");
}

TEST(JsonWrite, ATextRoundTripsThroughParse) {
  // The text has to be in written form already, with sorted keys, six decimals, an escaped slash
  // and lowercase hex, or it would not come back unchanged.
  const char* text = R"({"a":[1,2.500000,true,false,null,{"k":"v\"\\\/\n\u00e9"}],"b":{},"c":[]})";
  EXPECT_EQ(Reparse(text), text);
}

// GTK sets the process locale; numbers must not take a decimal comma from it.
class JsonDecimalCommaLocale : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    // A German locale compiled into a private folder (LOCPATH), so the test
    // needs no system-wide locale.
    std::string target = dir_->path() + "/de_DE.UTF-8";
    const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", target.c_str(), nullptr};
    pid_t pid = 0;
    int status = -1;
    // The wait makes sure the locale is complete before a test selects it. If localedef is
    // missing, setlocale fails later and the test is skipped.
    if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
      waitpid(pid, &status, 0);
    setenv("LOCPATH", dir_->path().c_str(), 1);
  }
  static void TearDownTestSuite() {
    unsetenv("LOCPATH");
    delete dir_;
    dir_ = nullptr;
  }
  // The locale belongs to the whole process and would otherwise stay in force for later tests.
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  static inline testsupport::TempDir* dir_ = nullptr;
};

TEST_F(JsonDecimalCommaLocale, NumbersIgnoreTheProcessLocale) {
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no decimal-comma locale here";
  // Without this check the test could pass under a locale that uses a point and prove nothing.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  EXPECT_EQ(Reparse("[1.5,-0.25]"), "[1.500000,-0.250000]");
  Document doc;
  ASSERT_TRUE(doc.Parse(u"[2.75]"));
  EXPECT_DOUBLE_EQ(static_cast<PvJsonEx::ValueDOUBLE*>(doc[0u].value())->number(), 2.75);
}

}  // namespace
