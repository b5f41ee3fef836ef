// The main window's message chain: what each row returns and changes.
#include <gtest/gtest.h>

#include "cef/common/window_messages.h"
#include "foundation/handover.h"
#include "platform/ui/control/progress.h"
#include "platform/ui/shell/win_shell.h"
#include "tests/cef/main_window/main_window_fixture.h"

using testsupport::MainWindow;
using testsupport::MainWorld;
using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::RunMainWindowTest;

namespace {

// Replaces the page's RefreshSoftState with one that keeps what it got.
void CatchRefreshSoftState(const MainWindow& window) {
  // The replacement lives in the loaded page's script, so this has to run after WaitForPage, and a
  // later page load would lose it. Calling it again starts with an empty list.
  window.Evaluate("window.__states = []; window.RefreshSoftState = function (t) { window.__states.push(t); }; 'ok'");
}

// Runs the loop only while nothing has been caught; after that it returns the newest text at once.
// An empty result means that no call arrived in time.
std::string LastState(const MainWindow& window) {
  std::string text;
  RunLoopUntil([&] {
    text = window.Evaluate("window.__states.length ? window.__states[window.__states.length - 1] : ''");
    return !text.empty();
  });
  return text;
}

// The string travels as a raw pointer in WPARAM. Nothing here deletes it after the dispatch, so it
// belongs to the window's handler from then on.
LRESULT SendProgress(const MainWindow& window, const std::u16string& json) {
  return window->Dispatch(UM_DOWNLOAD_PROGRESS, reinterpret_cast<WPARAM>(new std::u16string(json)), 0);
}

ui::Control* Control(const MainWindow& window, const char16_t* name) { return window->FindControl(name); }

// Moves the display's pointer to the centre of a control, as the user's hand would before a click.
void PutPointerOver(const MainWindow& window, const char16_t* name) {
  ui::UiRect rect = Control(window, name)->GetPos();
  POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  // GetPos is relative to the window's client area, while the pointer is moved in screen
  // coordinates.
  ClientToScreen(window->GetHWND(), &centre);
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  gdk_device_warp(pointer, gdk_display_get_default_screen(display), centre.x, centre.y);
  gdk_display_sync(display);
  // The display server moves the pointer in its own time, so the loop runs until GetCursorPos
  // reports the new place; code that asks for the pointer afterwards then sees it over the
  // control.
  ASSERT_TRUE(RunLoopUntil([&] {
    POINT now{};
    GetCursorPos(&now);
    return now.x == centre.x && now.y == centre.y;
  }));
}

}  // namespace

TEST(MainWindowHub, ProgressReachesThePageUnchangedAndDrivesTheRing) {
  RunMainWindowTest([&] {
    MainWindow window(u"");
    ASSERT_TRUE(window.WaitForPage(MainWorld().Page("/quellora/")));
    CatchRefreshSoftState(window);
    // The cast gives null if the skin declares another kind of control under this name, and the
    // assertion then ends the test before the ring is used.
    auto* ring = dynamic_cast<ui::CircleProgress*>(Control(window, u"download_circleprogress"));
    ASSERT_NE(ring, nullptr);

    // Quotes, backslashes, U+2028 and a closing script tag arrive as sent.
    std::u16string json =
        u"{\"filePath\":\"C:\\\\it's \\\\ \u2028 </script> x\",\"progress\":0,\"softid\":1003,\"speed\":\"\",\"state\":3}";
    EXPECT_EQ(SendProgress(window, json), 1);
    // The comparison is exact, so escaping for the script call must neither change a character nor
    // reorder the keys.
    EXPECT_EQ(LastState(window), os::Utf16ToUtf8(json));
    EXPECT_FALSE(ring->IsVisible());
    EXPECT_TRUE(Control(window, u"btn_down")->IsVisible());

    struct Case {
      int state;
      int progress;
      bool ring_shown;
      int value;
    } cases[] = {{1, 37, true, 37}, {2, 0, true, 100}, {4, 5, true, 5}, {6, 0, false, 0}, {0, 50, false, 0}};
    // The state decides whether the ring shows: 1 and 4 take the value from progress, 2 shows a
    // full ring even with progress 0, and 6 and 0 hide it and set it to 0, even when progress says
    // 50.
    for (const Case& c : cases) {
      SCOPED_TRACE(c.state);
      std::u16string text = os::Utf8ToUtf16("{\"progress\":" + std::to_string(c.progress) +
                                            ",\"softid\":1001,\"speed\":\"1.5MB/S\",\"state\":" +
                                            std::to_string(c.state) + "}");
      EXPECT_EQ(SendProgress(window, text), 1);
      EXPECT_EQ(ring->IsVisible(), c.ring_shown);
      // The ring and the download button share one place in turn: exactly one of them is visible.
      EXPECT_EQ(Control(window, u"btn_down")->IsVisible(), !c.ring_shown);
      EXPECT_EQ(static_cast<int>(ring->GetValue()), c.value);
    }
    // A text that does not parse still reaches the page; the ring stays.
    EXPECT_EQ(SendProgress(window, u"not json"), 1);
    EXPECT_EQ(LastState(window), "not json");
    // A null pointer in place of the text must be accepted and answered like the others.
    EXPECT_EQ(window->Dispatch(UM_DOWNLOAD_PROGRESS, 0, 0), 1);
  });
}

TEST(MainWindowHub, DownloadCountBadgeAndDeletedOrFailedDownloadsReachThePage) {
  RunMainWindowTest([&] {
    MainWindow window(u"");
    ASSERT_TRUE(window.WaitForPage(MainWorld().Page("/quellora/")));
    ui::Control* badge = Control(window, u"lbl_down_count");
    struct Case {
      int count;
      bool shown;
      int width;
      const char16_t* image;
    } cases[] = {{9, true, 16, u"file='./skin/images/img_red_dot.png'"},
                 {10, true, 30, u"file='./skin/images/img_red_dot_big.png'"},
                 {1, true, 16, u"file='./skin/images/img_red_dot.png'"},
                 {0, false, 0, nullptr},
                 {-3, false, 0, nullptr}};
    // One digit fits the 16 wide dot and two digits need the 30 wide one. Going from 10 back to 1
    // shows that the width and the image shrink again.
    for (const Case& c : cases) {
      SCOPED_TRACE(c.count);
      // The cast turns -3 into a huge unsigned number; the handler has to read it back as signed
      // for the badge to stay hidden.
      EXPECT_EQ(window->Dispatch(UM_DOWNLOAD_COUNT, static_cast<WPARAM>(c.count), 0), 1);
      EXPECT_EQ(badge->IsVisible(), c.shown);
      if (!c.shown) continue;
      EXPECT_EQ(badge->GetText(), os::Utf8ToUtf16(std::to_string(c.count)));
      EXPECT_EQ(badge->GetFixedWidth(), c.width);
      EXPECT_EQ(badge->GetBkImage(), c.image);
    }
    EXPECT_TRUE(Control(window, u"btn_down")->IsVisible());

    CatchRefreshSoftState(window);
    // The message holds only a soft id, so the window makes up the state text itself, with
    // progress and state 0. A failed download below gives the page the same text, which returns
    // the program to its state without a download.
    EXPECT_EQ(window->Dispatch(UM_DELETE_DOWNLOAD, 1005, 0), 1);
    EXPECT_EQ(LastState(window), R"({"progress":0,"softid":1005,"speed":"","state":0})");
    EXPECT_EQ(window->Dispatch(UM_DOWNLOAD_FAILED, 1006, 0), 1);
    EXPECT_EQ(LastState(window), R"({"progress":0,"softid":1006,"speed":"","state":0})");
  });
}

TEST(MainWindowHub, PagesOpenedByMessagesAndByLaterStarts) {
  RunMainWindowTest([&] {
    MainWindow window(u"");
    ASSERT_TRUE(window.WaitForPage(MainWorld().Page("/quellora/")));
    EXPECT_EQ(window->Dispatch(UM_OPEN_SOFT_PAGE, 1002, 0), 1);
    ASSERT_TRUE(window.WaitForPage(MainWorld().Page("/quellora/1002.html")));
    // The last argument set to 1 asks for an install: it adds "install&showpop=0" to the same kind
    // of page address.
    EXPECT_EQ(window->Dispatch(UM_OPEN_SOFT_PAGE, 1003, 1), 1);
    ASSERT_TRUE(window.WaitForPage(MainWorld().Page("/quellora/1003.html?install&showpop=0")));
    EXPECT_EQ(window->current_tab(), kTabRecommend);

    // A later start: code 4 with a soft id opens the program's page as an ad.
    window->Dispatch(UM_OPEN_PAGE, 4, 1001);
    ASSERT_TRUE(window.WaitForPage(MainWorld().Page("/quellora/1001.html?ad")));
    EXPECT_EQ(window->start_download(), u"1001");
    // Code 1 alone: the uninstall pane, nothing loaded.
    window->Dispatch(UM_OPEN_PAGE, 1, 0);
    EXPECT_EQ(window->current_tab(), kTabUninstall);
    EXPECT_EQ(window.MainTabPage(), 2);
    EXPECT_TRUE(window->start_page().empty());
  });
}

TEST(MainWindowHub, HandedOverBlockIsReadAndEmptiedAtOnce) {
  RunMainWindowTest([&] {
    MainWindow window(u"");
    // The writer waits until the window has emptied the block.
    EXPECT_TRUE(HandOverViaSharedMemory(window.hwnd(), kUrlSharedMemory, u"https://a.example/setup.exe"));
    EXPECT_TRUE(HandOverViaSharedMemory(window.hwnd(), kGidSharedMemory, u"2089b05ecca3d829 1 x"));
    // A second read finds nothing, which shows that the window took the text and cleared the
    // block.
    EXPECT_EQ(TakeHandOverText(kUrlSharedMemory), u"");
  });
}

TEST(MainWindowHub, LoadingSpriteTicksThroughItsNineFrames) {
  RunMainWindowTest([&] {
    MainWindow window(u"");
    ui::Control* sprite = Control(window, u"lbl_loading");
    // The first frame, before any tick: 230 x 240 of the sheet, as at every load start.
    EXPECT_EQ(sprite->GetBkImage(),
              u"file='./skin/images/img_loading.png' sourcescale='true' source='0,0,230,240' destscale='true' "
              u"dest='0,0,230,240'");
    std::vector<std::string> lefts;
    for (int tick = 0; tick < 10; ++tick) {
      window->Dispatch(WM_TIMER, 1, 0);
      std::string image = os::Utf16ToUtf8(sprite->GetBkImage());
      // The closing "='" matters: a search for "source" alone would stop at sourcescale, which
      // comes first.
      size_t at = image.find("source='");
      ASSERT_NE(at, std::string::npos) << image;
      // The 8 skips the characters of "source='", so what is left up to the first comma is the
      // frame's left edge.
      lefts.push_back(image.substr(at + 8, image.find(',', at) - at - 8));
      EXPECT_NE(image.find(",280'"), std::string::npos) << image;
    }
    // Frames are 230 wide, so the ninth starts at 8 * 230 = 1840 and the tenth tick wraps to 0.
    // The first tick also gives 0: it draws the current frame before moving on.
    EXPECT_EQ(lefts, (std::vector<std::string>{"0", "230", "460", "690", "920", "1150", "1380", "1610", "1840", "0"}));
  });
}

TEST(MainWindowHub, WeakNetworkBannerShowsAtMostOnceInThreeMinutes) {
  RunMainWindowTest([&] {
    MainWindow window(u"");
    // Just after the machine started: the first report is still shown.
    int64_t now = 5'000'000'000LL;
    // The clock counts nanoseconds and reads the test's variable by reference, so adding to now
    // moves time for the window. It starts at 5 seconds, less than the three minutes, so "not
    // shown yet" must not be treated as shown at time 0.
    window->set_monotonic_clock([&] { return now; });
    ui::Control* banner = Control(window, u"weak_network_alert");
    window->Dispatch(UM_NETWORK_QUALITY, 0, 0);
    EXPECT_FALSE(banner->IsVisible());
    window->Dispatch(UM_NETWORK_QUALITY, 1, 0);
    EXPECT_TRUE(banner->IsVisible());
    // The banner sits above the browser, never under its view.
    ui::UiRect banner_rect = banner->GetPos();
    ui::UiRect browser_rect = window->browser_control()->GetPos();
    EXPECT_LE(banner_rect.bottom, browser_rect.top);
    // The banner goes away by itself while the test's clock stands still, so its hiding runs on
    // the real loop and not on this clock.
    ASSERT_TRUE(RunLoopUntil([&] { return !banner->IsVisible(); }));

    // 2 minutes 59 seconds after the banner was shown is still too early. One more second makes
    // exactly 180, which is enough, so the limit itself counts as passed. It also shows that the
    // refused report did not start the wait again.
    now += 2 * 60'000'000'000LL + 59'000'000'000LL;
    window->Dispatch(UM_NETWORK_QUALITY, 1, 0);
    EXPECT_FALSE(banner->IsVisible());
    now += 1'000'000'000LL;
    window->Dispatch(UM_NETWORK_QUALITY, 1, 0);
    EXPECT_TRUE(banner->IsVisible());
  });
}

TEST(MainWindowHub, EnterAndClicksOutsideTheSearchBox) {
  RunMainWindowTest([&] {
    MainWindow window(u"");
    ASSERT_TRUE(window.WaitForPage(MainWorld().Page("/quellora/")));
    // Enter must be answered with 1 on the catalogue page and, below, on the uninstall tab, where
    // there is no page to search from.
    EXPECT_EQ(window->Dispatch(WM_KEYDOWN, VK_RETURN, 0), 1);
    window.Click(u"opt_uninstall");
    EXPECT_EQ(window->Dispatch(WM_KEYDOWN, VK_RETURN, 0), 1);

    // A click away from the search box takes the focus out of it.
    window.Click(u"opt_all");
    ASSERT_TRUE(window.WaitForPage(MainWorld().Page("/quellora/cate24981.html")));
    ui::Control* search = Control(window, u"edit_search");
    // The user clicks the hint: the pointer is over it, the box shows and takes the focus.
    PutPointerOver(window, u"edit_search_def");
    window->ShowSearchHint(false);
    ASSERT_TRUE(search->IsFocused());
    // The tab bar is not an input itself, so the focus must leave the box because of the click and
    // not because another field took it.
    window.Click(u"tab_bar");
    EXPECT_FALSE(search->IsFocused());
  });
}
