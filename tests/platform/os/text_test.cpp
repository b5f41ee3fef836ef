/*
 * Pins down the conversions between UTF-16, UTF-8 and the ANSI code page, and the comparison that
 * ignores case. The os functions are checked on whole strings, the Win32 calls also on their
 * length and buffer rules. The code page is a process-wide setting, so the test that changes it
 * removes its override again.
 */
#include "platform/os/text.h"

#include <gtest/gtest.h>

#include "platform/os/last_error.h"
#include "platform/os/settings.h"

namespace {

TEST(Text, Utf8RoundTripsEveryPlane) {
  std::u16string text = u"abc \u00e9\u4e2d\u6587 \U0001F600 end";
  EXPECT_EQ(os::Utf8ToUtf16(os::Utf16ToUtf8(text)), text);
  EXPECT_EQ(os::Utf16ToUtf8(u"\u4e2d"), "\xe4\xb8\xad");
}

TEST(Text, InvalidInputBecomesReplacementCharacters) {
  // A malformed sequence gives one replacement character, not one per byte: the four bytes beyond
  // U+10FFFF yield a single U+FFFD. The literal before "b" is split because b would otherwise be
  // read as another hex digit.
  struct Case {
    std::string utf8;
    std::u16string expected;
  } cases[] = {
      {"a\xff" "b", u"a\uFFFDb"},
      {"\xe4\xb8", u"\uFFFD"},              // cut inside a character
      {"\xc0\xaf", u"\uFFFD"},              // overlong form
      {"\xed\xa0\x80", u"\uFFFD"},          // encoded surrogate
      {"\xf4\x90\x80\x80", u"\uFFFD"},      // beyond U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(os::Utf8ToUtf16(c.utf8), c.expected) << c.utf8;
  // A lone surrogate in wide text.
  std::u16string lone = u"x";
  lone += static_cast<char16_t>(0xD800);
  EXPECT_EQ(os::Utf16ToUtf8(lone), "x\xef\xbf\xbd");
}

TEST(Text, AnsiIsGbkByDefault) {
  EXPECT_EQ(os::AnsiCodePage(), 936u);
  EXPECT_EQ(GetACP(), 936u);
  // 中文 in GBK.
  EXPECT_EQ(os::Utf16ToAnsi(u"\u4e2d\u6587"), "\xd6\xd0\xce\xc4");
  EXPECT_EQ(os::AnsiToUtf16("\xd6\xd0\xce\xc4"), u"\u4e2d\u6587");
  // A character GBK lacks becomes '?'; a bad byte pair a replacement.
  EXPECT_EQ(os::Utf16ToAnsi(u"a\U0001F600b"), "a?b");
  EXPECT_EQ(os::AnsiToUtf16("a\xff"), u"a\uFFFD");
}

TEST(Text, CodePageIsASetting) {
  os::OverrideSetting("code_page", "1252");
  EXPECT_EQ(os::Utf16ToAnsi(u"\u00e9"), "\xe9");
  EXPECT_EQ(os::AnsiToUtf16("\xe9"), u"\u00e9");
  os::OverrideSetting("code_page", std::nullopt);
  EXPECT_EQ(os::AnsiCodePage(), 936u);
}

TEST(Text, BoundedAnsiCutsAtWholeCharacters) {
  // Each CJK character is two bytes in GBK: five bytes hold two of them.
  EXPECT_EQ(os::Utf16ToAnsiBounded(u"\u4e2d\u6587\u5b57", 5), "\xd6\xd0\xce\xc4");
  // After "ab" one byte is left, too few for the two-byte character, so it is left out whole.
  EXPECT_EQ(os::Utf16ToAnsiBounded(u"ab\u4e2d", 3), "ab");
}

TEST(Text, Win32ConverterLengths) {
  const char16_t* text = u"\u4e2d1";
  // A length of -1 includes the null in the count: two bytes for the CJK character, one for the
  // digit and one for the null.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr), 4);
  char small[2] = {};
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, small, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  char buffer[8] = {};
  // lossy starts as TRUE so that the FALSE below proves the call wrote it.
  BOOL lossy = TRUE;
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, 8, nullptr, &lossy), 4);
  EXPECT_STREQ(buffer, "\xd6\xd0" "1");
  EXPECT_FALSE(lossy);
  WideCharToMultiByte(CP_ACP, 0, u"\U0001F600", -1, buffer, 8, nullptr, &lossy);
  EXPECT_TRUE(lossy);

  char16_t wide[8] = {};
  // With the explicit length 3 no null is counted, so the result is 1; with -1 below it is 2.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xe4\xb8\xad", 3, nullptr, 0), 1);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xe4\xb8\xad", -1, wide, 8), 2);
  EXPECT_EQ(wide[0], u'\u4e2d');
  EXPECT_EQ(wide[1], 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "", 0, wide, 8), 0);
}

TEST(Text, CaseInsensitiveOrdinalRules) {
  struct Case {
    std::u16string a, b;
    int expected;
  } cases[] = {
      {u"Software", u"SOFTWARE", 0},
      {u"Uninstall", u"uninstall", 0},
      {u"\u00e9t\u00e9", u"\u00c9T\u00c9", 0},
      {u"\u0436", u"\u0416", 0},          // Cyrillic
      {u"\uff41", u"\uff21", 0},          // full-width
      {u"a", u"B", -1},                   // compared after upper-casing
      {u"_", u"a", 1},                    // '_' (95) sorts after 'A' (65)
      {u"ab", u"a", 1},
      {u"\u4e2d", u"\u4e2d", 0},
  };
  // The result must be exactly -1, 0 or 1, and EqualsNoCase has to agree with it on each pair.
  for (const auto& c : cases) {
    EXPECT_EQ(os::CompareNoCase(c.a, c.b), c.expected) << os::Utf16ToUtf8(c.a);
    EXPECT_EQ(os::EqualsNoCase(c.a, c.b), c.expected == 0);
  }
  EXPECT_EQ(os::Downcase(u"ABC\u00c9\u0416"), u"abc\u00e9\u0436");
  EXPECT_TRUE(os::EqualsNoCaseAscii("Kernel32.DLL", "kernel32.dll"));
}

}  // namespace
