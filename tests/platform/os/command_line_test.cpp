#include "platform/os/command_line.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::u16string>;

TEST(CommandLine, SplitsByTheCRuntimeRules) {
  struct Case {
    std::u16string line;
    Args argv;
  };
  const Case cases[] = {
      {u"", {}},
      {u"   ", {}},
      {uR"("abc" d e)", {u"abc", u"d", u"e"}},
      {uR"(p a\\b d"e f"g h)", {u"p", uR"(a\\b)", u"de fg", u"h"}},
      {uR"(p a\\\"b c d)", {u"p", uR"(a\"b)", u"c", u"d"}},
      {uR"(p a\\\\"b c" d e)", {u"p", uR"(a\\b c)", u"d", u"e"}},
      {uR"(p a"b"" c d)", {u"p", uR"(ab" c d)"}},
      {u"p \"\" x", {u"p", u"", u"x"}},
      {u"p\t a \t b ", {u"p", u"a", u"b"}},
      {u"p \"unclosed arg", {u"p", u"unclosed arg"}},
      // The program name: quotes protect blanks, backslashes are plain.
      {uR"("C:\Program Files\App\setup.exe" /S)", {uR"(C:\Program Files\App\setup.exe)", u"/S"}},
      {uR"(C:\dir\"x y"\a.exe)", {uR"(C:\dir\x y\a.exe)"}},
      // An unquoted parameter with blanks splits, as the Windows program sees it.
      {u"\"C:\\dl\\i.exe\" /D=C:\\Program Files\\App", {u"C:\\dl\\i.exe", u"/D=C:\\Program", u"Files\\App"}},
      // The crash reporter's line: the dump path holds blanks and is not quoted.
      {u"./Morvast.exe Orlenmark.ini,Z:\\home\\u\\bin\\1-0-0-42811 2024-06-12 14-03-07-123.dmp",
       {u"./Morvast.exe", u"Orlenmark.ini,Z:\\home\\u\\bin\\1-0-0-42811", u"2024-06-12",
        u"14-03-07-123.dmp"}},
      // Trailing blank after the quoted path (empty parameters).
      {u"\"C:\\P\\Fennick.exe\" ", {u"C:\\P\\Fennick.exe"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os::SplitCommandLine(c.line), c.argv) << std::string(c.line.begin(), c.line.end());
  }
}

TEST(CommandLine, QuotingRoundTrips) {
  const Args args = {u"prog", u"plain", u"with blank", u"", uR"(quote"inside)", uR"(trail\)",
                     uR"(trail blank\)", uR"(\\"x)", u"tab\there", uR"(C:\a b\c.exe)", u"中文 文本"};
  std::u16string line = os::JoinCommandLine(args);
  EXPECT_EQ(os::SplitCommandLine(line), args);
  EXPECT_EQ(os::QuoteArgument(u"plain"), u"plain");
  EXPECT_EQ(os::QuoteArgument(u"a b"), u"\"a b\"");
  EXPECT_EQ(os::QuoteArgument(uR"(a b\)"), uR"("a b\\")");
  EXPECT_EQ(os::QuoteArgument(uR"(a"b)"), uR"("a\"b")");
}

}  // namespace
