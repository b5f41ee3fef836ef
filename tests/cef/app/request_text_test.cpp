#include "cef/app/request_text.h"

#include <gtest/gtest.h>

#include "platform/os/text.h"

namespace {

TEST(RequestText, KindOfEachRequest) {
  struct Case {
    const char16_t* text;
    RequestKind kind;
  } cases[] = {
      {u"https://a.example/x.exe", RequestKind::kDownload},
      {u"magnet:?xt=urn:btih:0123", RequestKind::kDownload},
      {u"\"C:\\a b\\x.torrent\"", RequestKind::kDownload},
      {u"2089b05ecca3d829 1 C:\\x.exe", RequestKind::kEngineNotice},
      {u"2089B05ECCA3D829 1 \"C:\\a b.exe\"", RequestKind::kEngineNotice},
      // Any file count: a torrent's download has many files, a metadata one none.
      {u"2089b05ecca3d829 2 C:\\x.exe", RequestKind::kEngineNotice},
      {u"2089b05ecca3d829 137 C:\\t\\a.mkv", RequestKind::kEngineNotice},
      {u"2089b05ecca3d829 0", RequestKind::kEngineNotice},
      {u"2089b05ecca3d829 12", RequestKind::kEngineNotice},
      // A torrent file the engine fetched from a link, and a link it fetched:
      // notices, not downloads to add.
      {u"2089b05ecca3d829 1 /home/u/dl/ubuntu.iso.torrent", RequestKind::kEngineNotice},
      {u"2089b05ecca3d829 1 \"C:\\a b\\x.torrent\"", RequestKind::kEngineNotice},
      {u"2089b05ecca3d829 1 http://a.example/x.exe", RequestKind::kEngineNotice},
      // No count, a count that is no number, or no task id in front.
      {u"2089b05ecca3d829  C:\\x.exe", RequestKind::kPage},
      {u"2089b05ecca3d829 1x C:\\x.exe", RequestKind::kPage},
      {u"2089b05ecca3d829 -1 C:\\x.exe", RequestKind::kPage},
      {u"2089b05ecca3d8291 1 C:\\x.exe", RequestKind::kPage},
      {u"zz89b05ecca3d829 1 C:\\x.exe", RequestKind::kPage},
      {u"-open_opction=1 -from=5 -page=uninstall", RequestKind::kPage},
      {u"", RequestKind::kPage},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyRequest(c.text), c.kind) << os::Utf16ToUtf8(c.text);
}

TEST(RequestText, DownloadTrimming) {
  struct Case {
    const char16_t* text;
    const char16_t* handed_over;
  } cases[] = {
      {u"thunder://QUFodHRwOi8vYS9iLmV4ZVpa", u"thunder://QUFodHRwOi8vYS9iLmV4ZV"},
      {u"\"thunder://QUFodHRwOi8vYS9iLmV4ZVpa\"", u"thunder://QUFodHRwOi8vYS9iLmV4ZVp"},
      {u"\"C:\\a b\\x.torrent\"", u"C:\\a b\\x.torrent"},
      {u"https://a.example/x.exe", u"https://a.example/x.exe"},
      // Not a download: handed on as it is, quotes and all.
      {u"-page=\"update\"", u"-page=\"update\""},
      {u"2089b05ecca3d829 1 \"C:\\a b\\x.torrent\"", u"2089b05ecca3d829 1 \"C:\\a b\\x.torrent\""},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimDownloadRequest(c.text), c.handed_over) << os::Utf16ToUtf8(c.text);
}

// A first instance started by the engine's notice has no task of it: its
// window must not take the notice's ".torrent" path for a torrent to add.
TEST(RequestText, FirstInstanceTextDropsAnEngineNotice) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"2089b05ecca3d829 1 C:\\dl\\x.torrent", u""},
      {u"\"C:\\a b\\x.torrent\"", u"C:\\a b\\x.torrent"},
      {u"-page=update", u"-page=update"},
  };
  for (const auto& [text, start_text] : cases) EXPECT_EQ(FirstInstanceText(text), start_text) << os::Utf16ToUtf8(text);
}

TEST(RequestText, PageRequests) {
  struct Case {
    const char16_t* text;
    int page;
    long long soft_id;
  } cases[] = {
      {u"-page=uninstall", 1, 0},
      {u"-page=update -download=77", 2, 77},
      {u"-open_opction=1 -from=5 -page=lbrclean_desk", 3, 0},
      {u"-page=popad -download=123", 4, 123},
      {u"-page=Uninstall", 0, 0},
      {u"-download=12ab", 0, 0},
      {u"-download=99999999999999", 0, 0},
      {u"", 0, 0},
  };
  for (const Case& c : cases) {
    PageRequest request = ParsePageRequest(c.text);
    EXPECT_EQ(request.page_code, c.page) << os::Utf16ToUtf8(c.text);
    EXPECT_EQ(request.soft_id, c.soft_id) << os::Utf16ToUtf8(c.text);
  }
}

TEST(RequestText, SwitchesThatSkipThePipeAnywhereAndCaseSensitive) {
  EXPECT_TRUE(SkipsPipeAndElevation(u"runserver"));
  EXPECT_TRUE(SkipsPipeAndElevation(u"-page=update xrunserverx"));
  EXPECT_TRUE(SkipsPipeAndElevation(u"a --no-sandbox"));
  EXPECT_FALSE(SkipsPipeAndElevation(u"RunServer"));
  EXPECT_FALSE(SkipsPipeAndElevation(u"-no-sandbox"));
}

}  // namespace
