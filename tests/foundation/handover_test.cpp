#include "foundation/handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/handles.h"
#include "platform/os/runtime_dir.h"
#include "platform/os/runtime_lock.h"
#include "platform/os/settings.h"
#include "platform/os/shared_memory.h"
#include "platform/os/text.h"
#include "platform/os/window_host.h"
#include "tests/platform/os/fake_window_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

// Windows and blocks of this test only.
class RuntimeFolder {
 public:
  RuntimeFolder() { os::OverrideSetting("runtime_dir", dir_ / "run"); }
  ~RuntimeFolder() { os::OverrideSetting("runtime_dir", std::nullopt); }

 private:
  testsupport::TempDir dir_;
};

TEST(LinkTests, DownloadLinks) {
  struct Case {
    const char16_t* text;
    bool link;
  } cases[] = {
      {u"http://a.example/x.exe", true},
      {u"https://a.example/x.exe", true},
      {u"HTTP://a.example/x.exe", false},
      {u"magnet:?xt=urn:btih:abc", true},
      {u" magnet:?xt=urn:btih:abc", false},
      {u"x thunder://QUFodHRwOi8vYS5leGFtcGxlL3guZXhlWlo=", true},
      {u"thunder:/broken", false},
      {u"-page=uninstall", false},
      {u"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDownloadLink(c.text), c.link) << os::Utf16ToUtf8(c.text);
}

TEST(LinkTests, TorrentPaths) {
  struct Case {
    const char16_t* text;
    bool torrent;
  } cases[] = {
      {u"\"C:\\Users\\me\\Downloads\\a b.torrent\"", true},
      {u"C:\\x.torrent", true},
      {u"C:\\x.TORRENT", false},
      {u"https://a.example/x.torrent", false},
      {u"C:\\x.torrent.exe", false},
      {u".torrent", true},
      {u"torrent", false},
      {u"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTorrentFilePath(c.text), c.torrent) << os::Utf16ToUtf8(c.text);
}

// A running instance's window in this process: its handler takes the text of
// the block named by wParam, as the main window does, unless told to leave it.
class HandOverTest : public ::testing::Test {
 protected:
  HandOverTest() {
    os::OverrideSetting("handover_wait_ms", std::string("600"));
    host_ = std::make_shared<ipctest::FakeWindowHost>([this](const std::string& line) {
      std::lock_guard<std::mutex> guard(lock_);
      lines_.push_back(line);
    });
    host_->on_message = [this](UINT message, WPARAM wparam, LPARAM) {
      if (message != UM_HANDOVER_SHARED_MEMORY || !take_) return;
      std::u16string text = TakeHandOverText(wparam == 1 ? kUrlSharedMemory : kGidSharedMemory);
      std::lock_guard<std::mutex> guard(lock_);
      taken_.push_back({wparam, text});
    };
    window_ = os::RegisterWindow(host_, {u"Orlenmark", u"running", true, true});
  }
  ~HandOverTest() override {
    os::UnregisterWindow(window_);
    os::OverrideSetting("handover_wait_ms", std::nullopt);
  }

  std::vector<std::pair<WPARAM, std::u16string>> Taken() {
    std::lock_guard<std::mutex> guard(lock_);
    return taken_;
  }

  RuntimeFolder runtime_;
  std::shared_ptr<ipctest::FakeWindowHost> host_;
  HWND window_ = nullptr;
  bool take_ = true;
  std::mutex lock_;
  std::vector<std::string> lines_;
  std::vector<std::pair<WPARAM, std::u16string>> taken_;
};

TEST_F(HandOverTest, EachBlockArrivesWithItsKindAndIsGoneAfterwards) {
  ASSERT_TRUE(HandOverViaSharedMemory(window_, kUrlSharedMemory, u"https://a.example/软件.exe"));
  ASSERT_TRUE(HandOverViaSharedMemory(window_, kGidSharedMemory, u"2089b05ecca3d829 1 /tmp/x"));
  auto taken = Taken();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0], (std::pair<WPARAM, std::u16string>{1, u"https://a.example/软件.exe"}));
  EXPECT_EQ(taken[1], (std::pair<WPARAM, std::u16string>{2, u"2089b05ecca3d829 1 /tmp/x"}));
  // The writer held the blocks only while it waited.
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kUrlSharedMemory), nullptr);
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kGidSharedMemory), nullptr);
}

TEST_F(HandOverTest, LongTextIsCutToTheBlockWithItsZero) {
  std::u16string text(300, u'a');
  text.replace(0, 4, u"http");
  // Seen from inside the handler, before the block is emptied.
  std::string seen;
  host_->on_message = [&](UINT, WPARAM, LPARAM) {
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kUrlSharedMemory);
    ASSERT_NE(mapping, nullptr);
    char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    seen.assign(view, kHandOverBlockSize);
    view[0] = 0;
    UnmapViewOfFile(view);
    CloseHandle(mapping);
  };
  ASSERT_TRUE(HandOverViaSharedMemory(window_, kUrlSharedMemory, text));
  EXPECT_EQ(seen.substr(0, 255), os::Utf16ToUtf8(text.substr(0, 255)));
  EXPECT_EQ(seen[255], '\0');
}

TEST_F(HandOverTest, WriterGivesUpWhenTheReaderLeavesTheText) {
  take_ = false;
  DWORD start = GetTickCount();
  EXPECT_FALSE(HandOverViaSharedMemory(window_, kUrlSharedMemory, u"http://a.example/x"));
  EXPECT_GE(GetTickCount() - start, 500u);
  // Its handle is closed, so nothing stale is left for the next start.
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kUrlSharedMemory), nullptr);
}

TEST_F(HandOverTest, WriterWaitsForAnEarlierTextThenBoundsThatWait) {
  HANDLE earlier = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 256, kUrlSharedMemory);
  ASSERT_NE(earlier, nullptr);
  char* view = static_cast<char*>(MapViewOfFile(earlier, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  std::strcpy(view, "http://earlier");
  EXPECT_FALSE(HandOverViaSharedMemory(window_, kUrlSharedMemory, u"http://later"));
  EXPECT_TRUE(Taken().empty());

  // Once the earlier text is taken, the later one goes through: the text is
  // taken while the writer waits, holding its turn to write.
  std::thread reader([view] {
    os::RuntimeLock turn("handover-" + os::EscapeNameForHost(kUrlSharedMemory) + ".lock");
    testsupport::WaitUntil([&] {
      if (turn.TryTake() == os::RuntimeLock::Result::kHeld) return true;
      turn.Release();
      return false;
    });
    view[0] = 0;
  });
  EXPECT_TRUE(HandOverViaSharedMemory(window_, kUrlSharedMemory, u"http://later"));
  reader.join();
  UnmapViewOfFile(view);
  CloseHandle(earlier);
  ASSERT_EQ(Taken().size(), 1u);
  EXPECT_EQ(Taken()[0].second, u"http://later");
}

// Second starts that hand over at the same moment: every text arrives once,
// none is overwritten by another writer or read as an empty block.
TEST_F(HandOverTest, ConcurrentWritersEachDeliverTheirText) {
  os::OverrideSetting("handover_wait_ms", std::string("60000"));
  constexpr int kWriters = 8, kEach = 5;
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([this, w, &failures] {
      for (int i = 0; i < kEach; ++i) {
        std::u16string text = os::Utf8ToUtf16("https://a.example/" + std::to_string(w) + "-" + std::to_string(i));
        if (!HandOverViaSharedMemory(window_, kUrlSharedMemory, text))
          ++failures;
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures.load(), 0);
  std::multiset<std::u16string> texts;
  for (auto& [kind, text] : Taken()) texts.insert(text);
  EXPECT_EQ(texts.size(), static_cast<std::size_t>(kWriters * kEach));
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kEach; ++i)
      EXPECT_EQ(texts.count(os::Utf8ToUtf16("https://a.example/" + std::to_string(w) + "-" + std::to_string(i))), 1u);
}

TEST_F(HandOverTest, TakingAMissingBlockCreatesNothing) {
  EXPECT_EQ(TakeHandOverText(kGidSharedMemory), u"");
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kGidSharedMemory), nullptr);
}

}  // namespace
