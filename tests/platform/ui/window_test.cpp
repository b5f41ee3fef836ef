/*
 * Drives the kit's windows through the Win32-style calls: posted and sent messages, timers,
 * closing, fake-modal dialogs, visibility and quitting, then the menu and toast components. The
 * window tests run their body as the UI thread through uitest::RunOnUi, and queued work reaches a
 * window while that thread serves its loop, mostly inside Pump or PumpFor. Handlers therefore run
 * on the test's own thread and can write to its locals without a lock; values written by worker
 * threads are atomic. A TestWindow is deleted with its window, so tests keep the HWND and leave
 * the pointer alone after DestroyWindow.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/last_error.h"
#include "platform/ui/control/button.h"
#include "platform/ui/core/values.h"
#include "platform/ui/nim_comp/menu.h"
#include "platform/ui/nim_comp/toast.h"
#include "platform/ui/nim_comp/windows_manager.h"
#include "tests/support/thread_state.h"
#include "tests/support/wait_until.h"
#include "tests/platform/ui/ui_test_support.h"

namespace {

using uitest::Pump;
using uitest::TestWindow;

// Both lie in the range from WM_USER up that is left to a window's own use, so they cannot be
// mistaken for system messages such as WM_TIMER.
constexpr UINT kMsgWork = WM_USER + 100;
constexpr UINT kMsgAsk = WM_USER + 101;

class MiscThread : public nbase::FrameworkThread {
 public:
  MiscThread() : FrameworkThread("Global Misc Thread") {}
  // Stopped here while Cleanup still resolves to this class, so the id is given up before the base
  // part is destroyed.
  ~MiscThread() override { Stop(); }
  void Init() override { nbase::ThreadManager::RegisterThread(uitest::kMiscThreadId); }
  void Cleanup() override { nbase::ThreadManager::UnregisterThread(); }
};

// Starts the kit afresh for each test and shuts it down after, so the body must have returned from
// RunOnUi before TearDown runs.
class Windows : public ::testing::Test {
 protected:
  void SetUp() override { uitest::StartKit(); }
  void TearDown() override { uitest::StopKit(); }
};

// Hands out a pointer the caller does not own: destroying the window deletes the object. A
// distinct class name lets a test find its windows again through WindowsManager. Creation is
// checked with EXPECT, as gtest's ASSERT macros need a function returning void.
TestWindow* NewMainWindow(const std::u16string& class_name = u"TestWindow") {
  auto* window = new TestWindow(u"test", u"main.xml", class_name);
  EXPECT_TRUE(window->Create(nullptr, u"测试", WS_POPUP, 0));
  return window;
}

TEST_F(Windows, MessagesPostedFromWorkersArriveInOrderWithTheTasks) {
  uitest::RunOnUi([&] {
    TestWindow* window = NewMainWindow();
    HWND hwnd = window->GetHWND();
    std::vector<std::vector<int>> received(4);
    std::vector<std::string> order;
    window->on_message = [&](UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) -> LRESULT {
      // With handled left false the window passes the message on to its base class, and the 0
      // returned here is ignored.
      if (msg != kMsgWork) return 0;
      handled = true;
      EXPECT_TRUE(nbase::ThreadManager::IsOnThread(uitest::kUiThreadId));
      // 99 marks the closing message. It must be told apart before the indexing below, since
      // received has entries for workers 0 to 3 only.
      if (wParam == 99) order.push_back("message");
      else received[wParam].push_back(static_cast<int>(lParam));
      return 1;
    };
    std::vector<std::thread> workers;
    for (WPARAM w = 0; w < 4; ++w) {
      // The handle and the worker number are copied, because the loop changes w while the thread
      // runs.
      workers.emplace_back([hwnd, w] {
        for (int i = 0; i < 200; ++i) EXPECT_TRUE(PostMessageW(hwnd, kMsgWork, w, i));
      });
    }
    // Joining before the loop is served works because a post returns without waiting for the
    // window; the 800 messages simply queue up.
    for (auto& worker : workers) worker.join();
    // One FIFO with the thread's tasks: a task posted after a message runs after it.
    PostMessageW(hwnd, kMsgWork, 99, 0);
    nbase::ThreadManager::PostTask(uitest::kUiThreadId, [&] { order.push_back("task"); });
    ASSERT_TRUE(Pump([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"message", "task"}));
    // Order is promised per sender: the workers may interleave freely, but each one's 200 values
    // must arrive as 0 to 199.
    for (const auto& list : received) {
      ASSERT_EQ(list.size(), 200u);
      for (int i = 0; i < 200; ++i) EXPECT_EQ(list[i], i);
    }
    DestroyWindow(hwnd);
  });
}

TEST_F(Windows, BroadcastsReachEveryKitWindow) {
  uitest::RunOnUi([&] {
    // Registering the same string again gives the same number, from 0xC000 up. Being static, the
    // variable can be read in the scanner's lambda without a capture.
    static const UINT kScanDone = RegisterWindowMessageW(u"uninstall_{8E24BA06-BBE1-4777-A8D0-8D1CA1BB47CD}");
    ASSERT_GE(kScanDone, 0xC000u);
    TestWindow* first = NewMainWindow(u"First");
    TestWindow* second = NewMainWindow(u"Second");
    int reached = 0;
    // One handler serves both windows, so the count reaches 2 when each has received the
    // broadcast. The lParam check makes sure the parameter came through as well.
    auto count = [&](UINT msg, WPARAM, LPARAM lParam, bool& handled) -> LRESULT {
      if (msg == kScanDone && lParam == 1) ++reached, handled = true;
      return 1;
    };
    first->on_message = count;
    second->on_message = count;
    // Sent from a thread that owns no window, and finished before the UI loop is served.
    std::thread scanner([] { EXPECT_TRUE(PostMessageW(HWND_BROADCAST, kScanDone, 0, 1)); });
    scanner.join();
    ASSERT_TRUE(Pump([&] { return reached == 2; }));
    DestroyWindow(first->GetHWND());
    DestroyWindow(second->GetHWND());
  });
}

TEST_F(Windows, SentMessagesBlockTheSenderAndReturnTheResult) {
  uitest::RunOnUi([&] {
    TestWindow* window = NewMainWindow();
    HWND hwnd = window->GetHWND();
    std::atomic<bool> sender_returned{false};
    std::atomic<bool> sender_was_waiting{false};
    window->on_message = [&](UINT msg, WPARAM wParam, LPARAM, bool& handled) -> LRESULT {
      if (msg != kMsgAsk) return 0;
      handled = true;
      // Sampled while the message is being handled: the sender must not have come back from
      // SendMessageW yet.
      sender_was_waiting = !sender_returned;
      return static_cast<LRESULT>(wParam * 2);
    };
    std::atomic<LRESULT> result{0};
    std::thread sender([&] {
      result = SendMessageW(hwnd, kMsgAsk, 21, 0);
      sender_returned = true;
    });
    // The loop has to be served before the join. The worker sleeps until this thread answers, so
    // joining first would block both for good.
    ASSERT_TRUE(Pump([&] { return sender_returned.load(); }));
    sender.join();
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(sender_was_waiting);
    // On the window's own thread the call is direct.
    EXPECT_EQ(SendMessageW(hwnd, kMsgAsk, 5, 0), 10);
    DestroyWindow(hwnd);
  });
}

TEST_F(Windows, AModalLoopInsideAPostedMessageServesSendsPostsAndTimers) {
  uitest::RunOnUi([&] {
    TestWindow* window = NewMainWindow();
    HWND hwnd = window->GetHWND();
    constexpr UINT kMsgOpenModal = WM_USER + 102;
    std::vector<std::string> trace;
    int ticks = 0;
    bool modal_open = false;
    window->on_message = [&](UINT msg, WPARAM wParam, LPARAM, bool& handled) -> LRESULT {
      // Claims the message up front; the branch for unknown messages takes it back so that the
      // base class still sees them.
      handled = true;
      if (msg == kMsgAsk) {
        // Records sends only while the modal loop is open, so the trace proves that they were
        // served inside it.
        if (modal_open) trace.push_back("send " + std::to_string(wParam));
        return static_cast<LRESULT>(wParam + 1);
      }
      if (msg == kMsgWork) {
        if (modal_open) trace.push_back("post " + std::to_string(wParam));
        return 1;
      }
      if (msg == WM_TIMER && wParam == 3) {
        if (modal_open) ++ticks;
        return 0;
      }
      if (msg != kMsgOpenModal) {
        handled = false;
        return 0;
      }
      // As the program's exit question: a modal loop opened from a posted
      // message while workers send to the window.
      modal_open = true;
      // Three sources now feed the inner loop: this timer, a post from the UI thread itself, and
      // the workers' sends and posts.
      SetTimer(hwnd, 3, 20, nullptr);
      PostMessageW(hwnd, kMsgWork, 1, 0);
      std::vector<std::thread> senders;
      std::atomic<int> answered{0};
      for (WPARAM w = 10; w < 13; ++w) {
        senders.emplace_back([&, w] {
          // Each worker posts only after its send was answered, so for a given w "send" is traced
          // before "post". The counter is atomic because three threads raise it.
          if (SendMessageW(hwnd, kMsgAsk, w, 0) == static_cast<LRESULT>(w + 1)) ++answered;
          PostMessageW(hwnd, kMsgWork, w, 0);
        });
      }
      // Seven entries are due: "post 1", three sends and three posts from the workers. The
      // predicate is evaluated by the loop on this thread, so reading trace and ticks needs no
      // lock.
      EXPECT_TRUE(Pump([&] { return answered == 3 && trace.size() == 7 && ticks >= 2; }));
      // Safe from blocking on an answer now, as the loop above has served the three sends.
      for (auto& sender : senders) sender.join();
      modal_open = false;
      KillTimer(hwnd, 3);
      // Last entry of the handler, and the signal the outer Pump waits for. It makes the trace
      // eight entries long.
      trace.push_back("modal loop ends");
      return 0;
    };
    PostMessageW(hwnd, kMsgOpenModal, 0, 0);
    // The empty check comes first because back() on an empty vector is undefined.
    ASSERT_TRUE(Pump([&] { return !trace.empty() && trace.back() == "modal loop ends"; }));
    EXPECT_GE(ticks, 2);
    // Everything arrived while the loop was open (the senders in any order).
    ASSERT_EQ(trace.size(), 8u);
    for (const char* expected : {"post 1", "send 10", "send 11", "send 12", "post 10", "post 11", "post 12"})
      EXPECT_NE(std::find(trace.begin(), trace.end(), expected), trace.end()) << expected;
    DestroyWindow(hwnd);
  });
}

TEST_F(Windows, MessagesToADestroyedWindowAreDroppedAndReported) {
  uitest::RunOnUi([&] {
    TestWindow* window = NewMainWindow();
    HWND hwnd = window->GetHWND();
    int handled_count = 0;
    window->on_message = [&](UINT msg, WPARAM, LPARAM, bool& handled) -> LRESULT {
      if (msg == kMsgWork) ++handled_count, handled = true;
      return 0;
    };
    auto payload = std::make_shared<int>(1);
    // Two messages are left in the queue on purpose; the loop is not served before the window
    // goes.
    EXPECT_TRUE(PostMessageW(hwnd, kMsgWork, 0, 0));
    EXPECT_TRUE(PostMessageW(hwnd, kMsgWork, 0, 0));
    EXPECT_TRUE(DestroyWindow(hwnd));
    // Cleared so that the error read below must come from the call under test and not from an
    // earlier one.
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(hwnd, kMsgWork, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    SetLastError(0);
    EXPECT_EQ(SendMessageW(hwnd, kMsgWork, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    // Starts at -1 so that the 0 expected later has to be the call's own result.
    std::atomic<LRESULT> from_worker{-1};
    std::atomic<DWORD> worker_error{0};
    std::thread worker([&] {
      from_worker = SendMessageW(hwnd, kMsgWork, 0, 0);
      // The last error is kept per thread, so it has to be read on the worker itself.
      worker_error = GetLastError();
    });
    worker.join();
    EXPECT_EQ(from_worker, 0);
    EXPECT_EQ(worker_error, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    // Serves the loop for a while, giving the two messages queued earlier a chance to turn up if
    // they had not been dropped.
    uitest::PumpFor(50);
    EXPECT_EQ(handled_count, 0) << "messages queued before destruction are dropped";
    // The stale handle must be refused by the other calls too: destroying again, killing a timer
    // and setting one, which returns 0 for failure.
    EXPECT_FALSE(DestroyWindow(hwnd));
    EXPECT_FALSE(KillTimer(hwnd, 1));
    EXPECT_EQ(SetTimer(hwnd, 1, 10, nullptr), 0u);
  });
}

TEST_F(Windows, ASendPendingWhenTheWindowGoesReturnsZero) {
  uitest::RunOnUi([&] {
    TestWindow* window = NewMainWindow();
    HWND hwnd = window->GetHWND();
    std::atomic<pid_t> sender{0};
    std::atomic<LRESULT> result{-1};
    std::atomic<DWORD> error{0};
    // Declared outside the task that starts it, so the thread object outlives the task and can be
    // joined at the end.
    std::thread worker;
    // The UI thread is busy in a task while the worker's send is queued (the
    // worker sleeps in it, waiting for the answer); the task then destroys the
    // window before the send is served.
    nbase::ThreadManager::PostTask(uitest::kUiThreadId, [&] {
      worker = std::thread([&] {
        // Published before the send, so the UI thread knows which thread's state to look up.
        sender = ::gettid();
        LRESULT answer = SendMessageW(hwnd, kMsgAsk, 1, 0);
        error = GetLastError();
        // Stored last: the Pump below ends when result changes, and error must be in place by
        // then.
        result = answer;
      });
      // 'S' is the Linux state letter for a sleeping thread, reached here when the worker waits
      // for its answer. The id is tested first, as there is no thread to look up while it is 0.
      testsupport::WaitUntil([&] { return sender != 0 && testsupport::ThreadState(sender) == 'S'; });
      // Destroying the window has to answer the waiting send with 0; otherwise the worker would
      // sleep on and the Pump would time out.
      DestroyWindow(hwnd);
    });
    ASSERT_TRUE(Pump([&] { return result.load() != -1; }));
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  });
}

TEST_F(Windows, WeakCallbacksOfADestroyedWindowNeverRun) {
  MiscThread misc;
  ASSERT_TRUE(misc.Start());
  uitest::RunOnUi([&] {
    TestWindow* window = NewMainWindow();
    std::atomic<int> ran{0};
    std::atomic<bool> misc_done{false};
    // Bound to the window's lifetime, not to the test's: the closure does nothing once the window
    // object is deleted.
    auto bump = window->ToWeakCallback([&] { ++ran; });
    // Three routes are tried: the UI queue, a UI delay and a delay on another thread. The UI tasks
    // cannot run before the window is destroyed, since this thread does not serve its loop until
    // then.
    nbase::ThreadManager::PostTask(uitest::kUiThreadId, bump);
    nbase::ThreadManager::PostDelayedTask(uitest::kUiThreadId, bump, nbase::TimeDelta::FromMilliseconds(20));
    nbase::ThreadManager::PostDelayedTask(uitest::kMiscThreadId, bump, nbase::TimeDelta::FromMilliseconds(20));
    // Due 20 ms after the callback on the same thread, so once it has run the callback has had its
    // turn.
    nbase::ThreadManager::PostDelayedTask(uitest::kMiscThreadId, [&] { misc_done = true; },
                                          nbase::TimeDelta::FromMilliseconds(40));
    DestroyWindow(window->GetHWND());  // deletes the object
    ASSERT_TRUE(Pump([&] { return misc_done.load(); }));
    // Covers the delayed copy on the UI thread, which the other thread's flag says nothing about.
    uitest::PumpFor(30);
    EXPECT_EQ(ran, 0);
  });
}

TEST_F(Windows, TimersTickUntilKilledAndDieWithTheWindow) {
  uitest::RunOnUi([&] {
    TestWindow* window = NewMainWindow();
    HWND hwnd = window->GetHWND();
    std::vector<UINT_PTR> ticks;
    window->on_message = [&](UINT msg, WPARAM wParam, LPARAM, bool& handled) -> LRESULT {
      if (msg != WM_TIMER) return 0;
      handled = true;
      ticks.push_back(wParam);
      // Killing a timer from inside its own tick must stop it for good: timer 2 is expected
      // exactly once in the list.
      if (wParam == 2) KillTimer(hwnd, 2);  // the search delay: killed at its first tick
      return 0;
    };
    EXPECT_EQ(SetTimer(hwnd, 1, 10, nullptr), 1u);
    EXPECT_EQ(SetTimer(hwnd, 2, 10, nullptr), 2u);
    // Timer 2 has the same 10 ms period, so by the third tick of timer 1 it would have shown up
    // again had it survived.
    ASSERT_TRUE(Pump([&] { return std::count(ticks.begin(), ticks.end(), 1u) >= 3; }));
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), 2u), 1);
    EXPECT_TRUE(KillTimer(hwnd, 1));
    // No timer 7 was set, so there is nothing to kill and the call reports it.
    EXPECT_FALSE(KillTimer(hwnd, 7));
    size_t count = ticks.size();
    uitest::PumpFor(40);
    // Four periods of the killed timer pass without a new entry.
    EXPECT_EQ(ticks.size(), count);
    EXPECT_EQ(SetTimer(hwnd, 3, 10, nullptr), 3u);
    DestroyWindow(hwnd);
    uitest::PumpFor(30);  // three of its periods: nothing may reach the deleted window
    EXPECT_EQ(ticks.size(), count);
    EXPECT_FALSE(KillTimer(hwnd, 3)) << "the timer outlived its window";
  });
}

TEST_F(Windows, CloseRunsOnCloseWhichMayKeepTheWindow) {
  uitest::RunOnUi([&] {
    TestWindow* window = NewMainWindow(u"Closer");
    HWND hwnd = window->GetHWND();
    int closes = 0;
    bool keep = true;
    bool deleted = false;
    window->on_deleted = [&] { deleted = true; };
    window->on_close = [&](BOOL& handled) -> LRESULT {
      ++closes;
      // True means the close was dealt with here and the window stays; false lets it go on to be
      // destroyed.
      handled = keep;
      return 0;
    };
    window->Close(8);
    // The close arrives through the loop, so the handler is not expected to have run when Close
    // returns.
    ASSERT_TRUE(Pump([&] { return closes == 1; }));
    EXPECT_EQ(window->GetCloseCode(), 8u);
    EXPECT_TRUE(IsWindow(hwnd));
    keep = false;
    window->Close();
    window->Close();  // closing twice is harmless
    ASSERT_TRUE(Pump([&] { return deleted; }));
    uitest::PumpFor(20);
    // One refused close and one accepted; the doubled Close call must not add a third. The short
    // pump before gives it time to appear.
    EXPECT_EQ(closes, 2);
    // The destroyed window must also be gone from the manager's list, or a lookup would hand out a
    // deleted object.
    EXPECT_TRUE(nim_comp::WindowsManager::GetInstance()->GetWindowsByClassName(u"Closer").empty());
  });
}

TEST_F(Windows, FakeModalDisablesTheOwnerAndOwnedWindowsGoWithIt) {
  uitest::RunOnUi([&] {
    TestWindow* main = NewMainWindow(u"Owner");
    main->ShowWindow(true, true);
    auto* dialog = new TestWindow(u"test", u"dialog.xml", u"Dialog");
    HWND dialog_hwnd = dialog->Create(main->GetHWND(), u"对话框", WS_POPUP | WS_VISIBLE, 0);
    ASSERT_TRUE(dialog_hwnd);
    // For a pop-up window GetParent names the owner.
    EXPECT_EQ(GetParent(dialog_hwnd), main->GetHWND());
    // A layout shadow: the window is the layout's size plus the margins.
    EXPECT_EQ(dialog->GetShadowCorner(), ui::UiRect(10, 10, 10, 10));
    // 300 of layout plus a margin of 10 on both sides.
    EXPECT_EQ(dialog->GetWindowRect().GetWidth(), 320);
    EXPECT_EQ(dialog->GetRoot()->EstimateSize(ui::UiSize(1920, 1080)), ui::UiSize(320, 220))
        << "the root's estimate holds the shadow";
    // The content starts inside the shadow: 10 + 300 = 310 across and 10 + 200 = 210 down.
    EXPECT_EQ(dialog->FindControl(u"dialog_root")->GetPos(), ui::UiRect(10, 10, 310, 210));
    // Resize takes the size without the shadow: 273 + 20 = 293 wide and 95 + 20 = 115 high.
    dialog->Resize(273, 95);
    EXPECT_EQ(dialog->GetWindowRect().GetWidth(), 293);
    EXPECT_EQ(dialog->GetWindowRect().GetHeight(), 115);
    dialog->CenterWindow();

    // Returns at once instead of running a loop of its own; the modal effect is the disabled owner
    // and the moved focus.
    dialog->ShowModalFake(main->GetHWND());
    EXPECT_FALSE(IsWindowEnabled(main->GetHWND()));
    EXPECT_EQ(GetForegroundWindow(), dialog_hwnd);
    // The click is sent directly, but the close it triggers needs the loop, hence the Pump.
    uitest::Click(dialog, dialog->FindControl(u"closebtn"));
    ASSERT_TRUE(Pump([&] { return !IsWindow(dialog_hwnd); }));
    // The owner must be enabled again and get the foreground back, or the user would be left with
    // a dead main window.
    EXPECT_TRUE(IsWindowEnabled(main->GetHWND()));
    EXPECT_EQ(GetForegroundWindow(), main->GetHWND());

    auto* owned = new TestWindow(u"test", u"dialog.xml", u"Dialog");
    HWND owned_hwnd = owned->Create(main->GetHWND(), u"", WS_POPUP, 0);
    // The owned dialog is not destroyed by name: it has to go together with its owner.
    DestroyWindow(main->GetHWND());
    EXPECT_FALSE(IsWindow(owned_hwnd));
  });
}

TEST_F(Windows, ShowWindowMessagesOnlyOnRealChangesAndNoLoops) {
  uitest::RunOnUi([&] {
    TestWindow* window = NewMainWindow();
    HWND hwnd = window->GetHWND();
    std::vector<WPARAM> shows;
    // Leaves handled alone, so the base class processes the messages as well.
    window->on_message = [&](UINT msg, WPARAM wParam, LPARAM, bool&) -> LRESULT {
      if (msg == WM_SHOWWINDOW) {
        shows.push_back(wParam);
        // As the pop-ups do: show again with focus on every WM_SHOWWINDOW.
        window->ShowWindow(true, true);
      }
      return 0;
    };
    // Sends one message with 1. The handler's nested call finds the window already visible and
    // sends nothing, which is what ends the recursion; the second call on the next line is silent
    // for the same reason.
    window->ShowWindow(true, true);
    window->ShowWindow(true, true);
    EXPECT_EQ(shows, std::vector<WPARAM>{1});
    window->ShowWindow(false, false);
    // Hiding sends 0, the handler shows the window again and that sends 1. The window therefore
    // ends up visible despite the hide.
    EXPECT_EQ(shows, (std::vector<WPARAM>{1, 0, 1}));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    // Without the handler a hide sticks, which the steps below rely on.
    window->on_message = nullptr;
    ShowWindow(hwnd, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    ShowWindow(hwnd, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(hwnd));
    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    SetWindowLongW(hwnd, GWL_EXSTYLE,
                   (GetWindowLongW(hwnd, GWL_EXSTYLE) & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, WS_EX_TOOLWINDOW);
    // The style word reflects the current state: the restored window carries WS_VISIBLE even after
    // its extended style was rewritten.
    EXPECT_TRUE(GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE);
    // The zeros are ignored because of SWP_NOMOVE and SWP_NOSIZE; only the stacking changes.
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_TRUE(window->IsTopmost());
    // Here position and size count: 10 + 300 = 310 and 20 + 200 = 220 give the far corner checked
    // below.
    SetWindowPos(hwnd, HWND_NOTOPMOST, 10, 20, 300, 200, SWP_NOACTIVATE);
    EXPECT_FALSE(window->IsTopmost());
    RECT rect;
    ASSERT_TRUE(GetWindowRect(hwnd, &rect));
    EXPECT_EQ(ui::UiRect(rect), ui::UiRect(10, 20, 310, 220));
    POINT point{15, 25};
    // The pop-up has no frame, so its client area starts at the window's corner: 15 - 10 = 5 and
    // 25 - 20 = 5.
    ScreenToClient(hwnd, &point);
    EXPECT_EQ(point.x, 5);
    EXPECT_EQ(point.y, 5);
    DestroyWindow(hwnd);
  });
}

TEST_F(Windows, QuitEndsTheUiLoopAfterTheCurrentTask) {
  std::vector<std::string> trace;
  uitest::RunOnUi([&] {
    nbase::ThreadManager::PostTask(uitest::kUiThreadId, [&] {
      // Asks the loop to end but does not cut the task short, so the trace entry after it is still
      // written.
      PostQuitMessage(0);
      trace.push_back("quitting task ends");
    });
    // Queued before the loop runs and therefore behind the quitting task; it must be dropped, not
    // served on the way out.
    nbase::ThreadManager::PostTask(uitest::kUiThreadId, [&] { trace.push_back("later task"); });
    // Served by the loop proper once the body returns.
    nbase::ThreadManager::CurrentThread()->message_loop()->Run();
  });
  EXPECT_EQ(trace, std::vector<std::string>{"quitting task ends"});
  // Once RunOnUi has returned, no thread holds the UI id and the post is refused.
  EXPECT_FALSE(nbase::ThreadManager::PostTask(uitest::kUiThreadId, [] {}));
}

class Components : public ::testing::Test {
 protected:
  void SetUp() override { uitest::StartKit(); }
  void TearDown() override { uitest::StopKit(); }
};

TEST_F(Components, MenuRowsClickThenTheMenuCloses) {
  uitest::RunOnUi([&] {
    TestWindow* main = NewMainWindow(u"MenuOwner");
    main->ShowWindow(true, true);
    auto* menu = new nim_comp::CMenuWnd(main->GetHWND());
    // At 120 wide the menu would reach from 1850 to 1970 on a screen that ends at 1920, so it is
    // moved left by 50 to 1800.
    menu->Init(u"menu/menu.xml", ui::CPoint(1850, 100));
    HWND hwnd = menu->GetHWND();
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetForegroundWindow(), hwnd);
    // 120 wide, three visible rows of 30; moved left to stay on the screen.
    EXPECT_EQ(menu->GetWindowRect(), ui::UiRect(1800, 100, 1920, 190));
    ui::Control* website = menu->FindControl(u"website");
    ASSERT_TRUE(website);
    // Positions are relative to the menu window: the third row of 30 covers 60 to 90. The hidden
    // "about" row takes up no height.
    EXPECT_EQ(website->GetPos(), ui::UiRect(0, 60, 120, 90));
    EXPECT_FALSE(menu->FindControl(u"about")->IsVisible());
    std::vector<std::string> clicked;
    for (const char16_t* name : {u"setting", u"help", u"website"}) {
      // The row name is captured by value because the loop variable is gone when the click comes;
      // clicked outlives the menu and is taken by reference.
      menu->FindControl(name)->AttachClick([&clicked, name](ui::EventArgs* args) {
        clicked.push_back(ui::U8(name) + ":" + std::to_string(args->Type));
        return true;
      });
    }
    uitest::Click(menu, website);
    // Filled as soon as Click returns, since the mouse messages are sent and not posted. A single
    // entry shows that the other rows did not react.
    EXPECT_EQ(clicked, std::vector<std::string>{"website:41"});
    ASSERT_TRUE(Pump([&] { return !IsWindow(hwnd); }));

    // Losing the activation closes a menu too.
    auto* second = new nim_comp::CMenuWnd(main->GetHWND());
    second->Init(u"menu/menu.xml", ui::CPoint(10, 10));
    HWND second_hwnd = second->GetHWND();
    // Activating the owner takes the activation from the menu, which has to close itself without a
    // click.
    SetForegroundWindow(main->GetHWND());
    ASSERT_TRUE(Pump([&] { return !IsWindow(second_hwnd); }));
    DestroyWindow(main->GetHWND());
  });
}

TEST_F(Components, ToastClosesItselfAfterItsTime) {
  uitest::RunOnUi([&] {
    TestWindow* main = NewMainWindow(u"ToastOwner");
    main->ShowWindow(true, true);
    nim_comp::Toast::ShowToast(u"页面发来的一段较长的提示文字，需要折行显示在小窗口里面", 50, main->GetHWND());
    // ShowToast gives back no window here, so the toast is looked up by its class name.
    auto toasts = nim_comp::WindowsManager::GetInstance()->GetWindowsByClassName(u"Toast");
    ASSERT_EQ(toasts.size(), 1u);
    HWND hwnd = toasts[0]->GetHWND();
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetForegroundWindow(), main->GetHWND()) << "a toast takes no focus";
    ui::UiRect rect = toasts[0]->GetWindowRect();
    EXPECT_LE(rect.GetWidth(), 352);
    EXPECT_GT(rect.GetHeight(), 40) << "long texts wrap";
    // Nothing asks the toast to close; its own 50 ms must end it while the loop is served.
    ASSERT_TRUE(Pump([&] { return !IsWindow(hwnd); }));
    DestroyWindow(main->GetHWND());
  });
}

// Needs neither the kit nor a UI thread, as ShownText is called on plain strings alone.
TEST(ToastText, LongTextsAreCutAtFiveHundredCharactersWithAnEllipsis) {
  const std::u16string emoji = u"\U0001F600";  // one character, two UTF-16 units
  // The limit counts characters, not UTF-16 units. 499 letters and an emoji make 500 characters in
  // 501 units, so the emoji stays whole and the "b" after it is replaced by the ellipsis. 500
  // emoji take 1000 units and pass unchanged. A cut text is the first 500 characters with the
  // ellipsis added after them.
  struct Case {
    const char* what;
    std::u16string content, shown;
  } cases[] = {
      {"short", u"你好", u"你好"},
      {"exactly the limit", std::u16string(500, u'a'), std::u16string(500, u'a')},
      {"one over", std::u16string(501, u'a'), std::u16string(500, u'a') + u"\u2026"},
      {"a page's flood", std::u16string(100000, u'x'), std::u16string(500, u'x') + u"\u2026"},
      {"pairs count once", std::u16string(499, u'a') + emoji + u"b", std::u16string(499, u'a') + emoji + u"\u2026"},
      {"all pairs", [&] { std::u16string t; for (int i = 0; i < 500; ++i) t += emoji; return t; }(),
       [&] { std::u16string t; for (int i = 0; i < 500; ++i) t += emoji; return t; }()},
  };
  for (const auto& c : cases) EXPECT_EQ(nim_comp::Toast::ShownText(c.content), c.shown) << c.what;
}

TEST_F(Components, ToastOfAHugeTextShowsItsCutStartAtOnce) {
  uitest::RunOnUi([&] {
    TestWindow* main = NewMainWindow(u"ToastOwner");
    main->ShowWindow(true, true);
    nim_comp::Toast::ShowToast(std::u16string(100000, u'x'), 50, main->GetHWND());
    auto toasts = nim_comp::WindowsManager::GetInstance()->GetWindowsByClassName(u"Toast");
    ASSERT_EQ(toasts.size(), 1u);
    // Yields null if "content" is missing or is not a Label, which the check below reports before
    // the text is read.
    auto* label = dynamic_cast<ui::Label*>(toasts[0]->FindControl(u"content"));
    ASSERT_NE(label, nullptr);
    // Read without a Pump since ShowToast, so the label holds the cut text from the start and the
    // full 100000 characters are never waited for.
    EXPECT_EQ(label->GetText(), std::u16string(500, u'x') + u"\u2026");
    HWND hwnd = toasts[0]->GetHWND();
    ASSERT_TRUE(Pump([&] { return !IsWindow(hwnd); }));
    DestroyWindow(main->GetHWND());
  });
}

}  // namespace
