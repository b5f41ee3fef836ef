#include "cef/downloads/icon_cache.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "cef/common/window_messages.h"
#include "platform/os/paths.h"
#include "tests/cef/downloads/download_fixture.h"
#include "tests/support/connection_count.h"
#include "tests/support/silent_listener.h"
#include "tests/support/stderr_capture.h"

namespace {

using testsupport::PngBytes;
using testsupport::WaitUntil;

class IconCacheTest : public testsupport::DownloadTest {
 protected:
  void SetUp() override {
    DownloadTest::SetUp();
    cache_ = std::make_unique<ZuDownloadIconMgr>(u"C:\\cache\\icons\\", u"C:\\cache\\temp\\");
  }
  std::string Host(const std::u16string& windows) { return os::HostPath(windows).value_or(""); }
  // Waits until the window has been told `count` times; returns what it got.
  std::vector<testsupport::PostedMessage> Told(std::size_t count) {
    std::vector<testsupport::PostedMessage> got;
    WaitUntil([&] {
      for (auto& m : window_.Take()) got.push_back(m);
      return got.size() >= count;
    });
    return got;
  }

  std::unique_ptr<ZuDownloadIconMgr> cache_;
};

TEST_F(IconCacheTest, StoresIconsUnderTheSoftidAndTellsTheWindow) {
  Serve("icons/7.png", PngBytes());
  EXPECT_EQ(cache_->GetIconPath(7), kDefaultSoftIcon);
  cache_->DownloadIcon(u"", 7, 1, window_.hwnd());
  cache_->DownloadIcon(WUrl("/icons/7.png"), 0, 1, window_.hwnd());
  cache_->DownloadIcon(WUrl("/icons/7.png"), 7, 1, window_.hwnd());
  auto told = Told(1);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].message, UM_ICON_READY);
  EXPECT_EQ(told[0].wparam, 7u);
  EXPECT_EQ(told[0].lparam, 1);
  EXPECT_EQ(cache_->GetIconPath(7), u"C:\\cache\\icons\\7.png");
  EXPECT_EQ(testsupport::ReadHostFile(Host(u"C:\\cache\\icons\\7.png")), PngBytes());

  // The residue library's icons go to a folder of their own, nobody told.
  cache_->DownloadIconToFolder(WUrl("/icons/7.png"), 7, u"C:\\data\\softicon\\softicon48");
  EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(Host(u"C:\\data\\softicon\\softicon48\\7.png")); }));
}

TEST_F(IconCacheTest, ABatchOfIconsGoesOverOneConnection) {
  Serve("icons/same.png", PngBytes());
  ASSERT_TRUE(testsupport::ResetConnectionCount(server_));
  for (int softid = 101; softid <= 106; ++softid) cache_->DownloadIcon(WUrl("/icons/same.png"), softid, 1, window_.hwnd());
  ASSERT_EQ(Told(6).size(), 6u);
  testsupport::ConnectionUse use = testsupport::ConnectionsOf(server_, "/icons/same.png");
  EXPECT_EQ(use.requests, 6);
  EXPECT_EQ(use.connections, 1);
}

TEST_F(IconCacheTest, AFailedTransferKeepsTheOldIconAndLeavesNoFile) {
  Serve("icons/8.png", PngBytes());
  cache_->DownloadIcon(WUrl("/icons/8.png"), 8, 3, window_.hwnd());
  ASSERT_EQ(Told(1).size(), 1u);
  // A 404 page and then a good icon: only the second one tells the window,
  // and the error page never takes the cached name.
  cache_->DownloadIcon(WUrl("/icons/missing.png"), 8, 3, window_.hwnd());
  cache_->DownloadIcon(WUrl("/icons/8.png"), 9, 3, window_.hwnd());
  auto told = Told(1);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].wparam, 9u);
  EXPECT_EQ(testsupport::ReadHostFile(Host(u"C:\\cache\\icons\\8.png")), PngBytes());
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(Host(u"C:\\cache\\icons"))) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"8.png", "9.png"}));
}

TEST_F(IconCacheTest, PicturesComeOverHttpsOnlyAndWithinTheirBound) {
  testsupport::SilentListener local;
  ASSERT_GT(local.port(), 0);
  Serve("shots/good.png", PngBytes());
  testsupport::StderrCapture capture;
  const std::vector<std::string> refused = {"file:///etc/passwd", local.Address("gopher"), local.Address("dict"),
                                            local.Address("http"), Url("/_test/file?size=20971520")};
  for (const std::string& url : refused) cache_->DownloadImage(os::Utf8ToUtf16(url), 0, window_.hwnd());
  cache_->DownloadIcon(os::Utf8ToUtf16(local.Address("gopher")), 11, 1, window_.hwnd());
  // One worker runs the tasks in order: once the last one has stored its
  // picture, every earlier one is done (a refused one that got through
  // would have told the window as well).
  cache_->DownloadImage(WUrl("/shots/good.png"), 0, window_.hwnd());
  const std::string good = Host(cache_->ImageFilePath(WUrl("/shots/good.png")));
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(good); }))
      << "a refused address was reached: " << local.Contacted();
  auto told = Told(1);
  std::string log = capture.Stop();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].wparam, 0u);
  EXPECT_FALSE(local.Contacted());
  EXPECT_NE(log.find("the reply of " + refused.back() + " is over its bound of 10485760 bytes"), std::string::npos)
      << log;
  // Only the good picture is stored; no partial file stays behind.
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(Host(u"C:\\cache\\temp"))) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{os::Utf16ToUtf8(os::FileNameOfPath(cache_->ImageFilePath(WUrl("/shots/good.png"))))});
  EXPECT_FALSE(std::filesystem::exists(Host(u"C:\\cache\\icons\\11.png")));
}

TEST_F(IconCacheTest, LookupsAnswerTheDefaultForFilesThatHoldNoPicture) {
  testsupport::WriteHostFile(Host(u"C:\\cache\\icons") + "/5.png", "");
  testsupport::WriteHostFile(Host(u"C:\\cache\\icons") + "/6.png", "<html>error</html>");
  EXPECT_EQ(cache_->GetIconPath(5), kDefaultSoftIcon);
  EXPECT_EQ(cache_->GetIconPath(6), kDefaultSoftIcon);
  EXPECT_TRUE(cache_->HasIconFile(5));
  EXPECT_FALSE(cache_->HasIconFile(4));
}

TEST_F(IconCacheTest, PicturesAreNamedByAHashOfTheirUrl) {
  Serve("shots/a/shot1.png", PngBytes());
  std::u16string url = WUrl("/shots/a/shot1.png");
  EXPECT_EQ(cache_->GetImagePath(url), kDefaultImage);
  cache_->DownloadImage(url, 0, window_.hwnd());
  auto told = Told(1);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].wparam, 0u);
  std::u16string stored = cache_->GetImagePath(url);
  EXPECT_EQ(stored, cache_->ImageFilePath(url));
  EXPECT_EQ(stored.rfind(u"C:\\cache\\temp\\img_", 0), 0u);
  EXPECT_EQ(stored.substr(stored.size() - 4), u".png");

  // URL text never becomes a file name: no way out of the folder, and a kind
  // that is no picture gets a harmless extension.
  for (std::u16string hostile : {u"https://x/a/..\\..\\evil.exe", u"https://x/%2e%2e/evil.bat", u"no-slash"}) {
    std::u16string path = cache_->ImageFilePath(hostile);
    EXPECT_EQ(path.find(u"..") , std::u16string::npos) << os::Utf16ToUtf8(path);
    EXPECT_EQ(path.rfind(u"C:\\cache\\temp\\img_", 0), 0u);
    EXPECT_EQ(path.substr(path.size() - 4), u".img");
  }
  EXPECT_NE(cache_->ImageFilePath(u"https://x/1.png"), cache_->ImageFilePath(u"https://x/2.png"));
}

TEST_F(IconCacheTest, StopCancelsASlowDownloadAndARequestStartsTheWorkerAgain) {
  // 100 bytes every 200 ms would take minutes; the transfer is cancelled
  // (its partial file removed), not left running behind an abandoned thread.
  cache_->DownloadIcon(WUrl("/_test/drip?size=100000&chunk=100&ms=200"), 11, 3, window_.hwnd());
  std::string partial = Host(u"C:\\cache\\icons") + "/11.png." + std::to_string(::getpid()) + ".download";
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(partial); }));
  EXPECT_EQ(cache_->Stop(), 1);
  EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(partial); }));
  EXPECT_FALSE(cache_->HasIconFile(11));

  Serve("icons/12.png", PngBytes());
  cache_->DownloadIcon(WUrl("/icons/12.png"), 12, 3, window_.hwnd());
  auto told = Told(1);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].wparam, 12u);
}

}  // namespace
