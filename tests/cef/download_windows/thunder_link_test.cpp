// "thunder://" links decoded as the add-download dialog hands them on.
#include "cef/download_windows/thunder_link.h"

#include <gtest/gtest.h>

#include "cef/download_windows/download_task_form.h"
#include "foundation/base64.h"
#include "platform/os/text.h"

namespace {

std::u16string Thunder(const std::string& payload_bytes) {
  return u"thunder://" + os::Utf8ToUtf16(Base64EncodeText(payload_bytes));
}

TEST(ThunderLink, DecodedAsUtf8WhenValidElseInTheAnsiCodePage) {
  // "软件" in UTF-8 and in GBK (the default ANSI code page).
  const std::string utf8 = "\xE8\xBD\xAF\xE4\xBB\xB6";
  const std::string gbk = "\xC8\xED\xBC\xFE";
  struct Case {
    std::u16string line;
    std::optional<std::u16string> link;
  } cases[] = {
      {Thunder("AAhttps://a.example/setup.exeZZ"), u"https://a.example/setup.exe"},
      {Thunder("AAhttps://a.example/" + utf8 + ".exeZZ"), u"https://a.example/软件.exe"},
      {Thunder("AAhttps://a.example/" + gbk + ".exeZZ"), u"https://a.example/软件.exe"},
      // Line ends inside the payload are skipped.
      {u"thunder://QUFodHRwOi8vYS9i\r\nLmV4ZVpa", u"http://a/b.exe"},
      {Thunder("AAZZ"), u""},
      {Thunder("AAZ"), std::nullopt},
      {u"thunder://", std::nullopt},
      {u"Thunder://QUFodHRwOi8vYS9iLmV4ZVpa", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeThunderLink(c.line), c.link) << os::Utf16ToUtf8(c.line);
}

TEST(ThunderLink, OnlyThunderLinesAreDecoded) {
  EXPECT_EQ(LinkOfLine(u"abc"), std::optional<std::u16string>(u"abc"));
  EXPECT_EQ(LinkOfLine(u"magnet:?xt=urn:btih:ab"), std::optional<std::u16string>(u"magnet:?xt=urn:btih:ab"));
  EXPECT_EQ(LinkOfLine(Thunder("AAhttps://a/b.zipZZ")), std::optional<std::u16string>(u"https://a/b.zip"));
  EXPECT_EQ(LinkOfLine(Thunder("AA")), std::nullopt);
}

TEST(ThunderLink, Utf8Validity) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"plain", true},
      {"\xE8\xBD\xAF", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC8\xED", false},          // GBK
      {"\xC0\xAF", false},          // overlong '/'
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE8\xBD", false},          // cut short
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

}  // namespace
