#include "platform/os/window_calls.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/os/last_error.h"
#include "platform/os/runtime_dir.h"
#include "platform/os/text.h"
#include "platform/os/window_host.h"
#include "tests/platform/os/fake_window_host.h"
#include "tests/platform/os/ipc_fixture.h"

namespace {

using ipctest::FakeWindowHost;
using ipctest::HelperArgs;
using testsupport::ChildProcess;

constexpr char16_t kMainClass[] = u"Orlenmark";
constexpr char16_t kMainCaption[] = u"岚柏软件管家";
constexpr char16_t kScanDone[] = u"uninstall_{8E24BA06-BBE1-4777-A8D0-8D1CA1BB47CD}";

// The lines a window of this process handled, to wait for.
class Lines {
 public:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(line);
    added_.notify_all();
  }
  // True once `line` was handled `times` times.
  bool WaitFor(const std::string& line, long times = 1) {
    std::unique_lock<std::mutex> guard(lock_);
    return added_.wait_for(guard, std::chrono::seconds(10), [&] {
      return std::count(lines_.begin(), lines_.end(), line) >= times;
    });
  }
  std::vector<std::string> All() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }

 private:
  std::mutex lock_;
  std::condition_variable added_;
  std::vector<std::string> lines_;
};

// A window of this process, registered for the test's length.
struct LocalWindow {
  LocalWindow(std::u16string class_name, std::u16string caption, bool top_level = true)
      : host(std::make_shared<FakeWindowHost>([this](const std::string& l) { lines.Add(l); })),
        handle(os::RegisterWindow(host, {std::move(class_name), std::move(caption), true, top_level})) {}
  ~LocalWindow() { os::UnregisterWindow(handle); }
  Lines lines;
  std::shared_ptr<FakeWindowHost> host;
  HWND handle;
};

class WindowRegistry : public ::testing::Test {
 protected:
  std::unique_ptr<ChildProcess> StartWindow(std::vector<std::string> args) {
    args.insert(args.begin(), "window");
    auto child = std::make_unique<ChildProcess>(HelperArgs(args), runtime_.ChildEnvironment());
    EXPECT_EQ(child->ReadLine(), "ready");
    return child;
  }
  std::unique_ptr<ChildProcess> StartMainWindow(std::vector<std::string> flags = {}) {
    std::vector<std::string> args{"Orlenmark", "岚柏软件管家"};
    args.insert(args.end(), flags.begin(), flags.end());
    return StartWindow(args);
  }
  // The rest of a helper's output once it was told to end.
  static std::vector<std::string> Finish(ChildProcess& child) {
    child.CloseInput();
    std::vector<std::string> rest;
    while (auto line = child.ReadLine()) rest.push_back(*line);
    child.Wait();
    return rest;
  }
  std::vector<std::string> WindowSockets() const {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir((runtime_.path() + "/windows").c_str())) {
      while (dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
      ::closedir(dir);
    }
    return names;
  }

  ipctest::RuntimeFolder runtime_;
};

TEST_F(WindowRegistry, SecondStartFindsTheHiddenWindowAndActsOnIt) {
  auto running = StartMainWindow();  // hidden, as in the tray
  HWND found = FindWindowW(u"ORLENMARK", kMainCaption);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(FindWindowW(kMainClass, nullptr), found);
  EXPECT_EQ(FindWindowW(kMainClass, u"岚柏"), nullptr);
  EXPECT_EQ(FindWindowW(u"Download", nullptr), nullptr);
  EXPECT_TRUE(IsWindow(found));

  LONG ex_style = GetWindowLongW(found, GWL_EXSTYLE);
  EXPECT_EQ(ex_style, WS_EX_TOOLWINDOW);
  EXPECT_EQ(SetWindowLongW(found, GWL_EXSTYLE, (ex_style & ~WS_EX_TOOLWINDOW) | WS_EX_APPWINDOW),
            WS_EX_TOOLWINDOW);
  EXPECT_EQ(running->ReadLine(), "exstyle 40000");
  ShowWindow(found, SW_RESTORE);
  EXPECT_EQ(running->ReadLine(), "show 9");
  EXPECT_TRUE(SetForegroundWindow(found));
  EXPECT_EQ(running->ReadLine(), "foreground");

  // Sent: handled before the call returns, with the handler's result.
  EXPECT_EQ(SendMessageW(found, WM_USER + 128, 1, 0), WM_USER + 128 + 10);
  EXPECT_EQ(running->ReadLine(), "send 1152 1 0");
  EXPECT_TRUE(PostMessageW(found, WM_USER + 119, 2, 77));
  EXPECT_EQ(running->ReadLine(), "post 1143 2 77");

  // Placed behind a window of this process: the owner gets a proxy of it
  // and can reach it.
  LocalWindow main(kMainClass, u"here");
  EXPECT_TRUE(SetWindowPos(found, main.handle, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(running->ReadLine(), "pos 3");
  EXPECT_TRUE(main.lines.WaitFor("post 1101 3 1"));
  EXPECT_EQ(Finish(*running), std::vector<std::string>{"end"});
}

TEST_F(WindowRegistry, WindowsOfEndedProcessesAreNeverFound) {
  auto killed = StartMainWindow();
  HWND found = FindWindowW(kMainClass, kMainCaption);
  ASSERT_NE(found, nullptr);
  killed->Kill();
  killed->Wait();
  EXPECT_EQ(FindWindowW(kMainClass, kMainCaption), nullptr);
  EXPECT_FALSE(PostMessageW(found, WM_USER + 119, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(IsWindow(found));
  EXPECT_TRUE(WindowSockets().empty());  // the dead one's socket was cleared away

  auto ended = StartMainWindow();
  ASSERT_NE(FindWindowW(kMainClass, kMainCaption), nullptr);
  Finish(*ended);
  EXPECT_EQ(FindWindowW(kMainClass, kMainCaption), nullptr);
}

TEST_F(WindowRegistry, MessagesBetweenWindowsOfThisProcessAndFromAnotherOne) {
  LocalWindow download(u"Download", u"Download");
  EXPECT_EQ(FindWindowW(u"download", u"Download"), download.handle);
  EXPECT_EQ(SendMessageW(download.handle, WM_USER + 109, 1, 2), WM_USER + 109 + 10 + 200);
  EXPECT_TRUE(PostMessageW(download.handle, WM_USER + 109, 3, 0));
  EXPECT_TRUE(download.lines.WaitFor("post 1133 3 0"));
  EXPECT_EQ(download.host->from_other_process, 0);

  // Another process sends to it: the host runs it while the sender waits.
  ChildProcess sender(HelperArgs({"find-send", "Download", "Download", "1152", "2", "0"}),
                      runtime_.ChildEnvironment());
  EXPECT_EQ(sender.ReadLine(), "found");
  EXPECT_EQ(sender.ReadLine(), "result 1172");
  EXPECT_TRUE(download.lines.WaitFor("send 1152 2 0"));
  // The host knows it came from another process (a pointer would be meaningless).
  EXPECT_EQ(download.host->from_other_process, 1);
  EXPECT_FALSE(download.host->marked_twice);

  // A window that is not top-level is reached by handle only.
  LocalWindow child(u"Child", u"c", false);
  EXPECT_EQ(FindWindowW(u"Child", nullptr), nullptr);
  EXPECT_TRUE(PostMessageW(child.handle, WM_USER, 0, 0));

  HWND gone = child.handle;
  os::UnregisterWindow(gone);
  child.handle = nullptr;
  EXPECT_FALSE(PostMessageW(gone, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(SendMessageW(gone, WM_USER, 0, 0), 0);
  EXPECT_FALSE(IsWindow(gone));
}

TEST_F(WindowRegistry, BroadcastReachesTopLevelWindowsOfEveryProcess) {
  UINT scan_done = RegisterWindowMessageW(kScanDone);
  LocalWindow main(kMainClass, kMainCaption);
  LocalWindow popup(u"SearchList", u"");
  LocalWindow inner(u"Inner", u"", false);
  auto first = StartWindow({"Download", "Download"});
  auto second = StartWindow({"_Fennick_", "x"});
  std::string line = fmt::format("post {} 0 1", scan_done);

  EXPECT_TRUE(PostMessageW(HWND_BROADCAST, scan_done, 0, 1));
  EXPECT_EQ(first->ReadLine(), line);
  EXPECT_EQ(second->ReadLine(), line);
  EXPECT_TRUE(main.lines.WaitFor(line));
  EXPECT_TRUE(popup.lines.WaitFor(line));

  // From another process, which gets the same id for the name.
  ChildProcess scanner(HelperArgs({"broadcast", "UNINSTALL_{8e24ba06-bbe1-4777-a8d0-8d1ca1bb47cd}", "1"}),
                       runtime_.ChildEnvironment());
  EXPECT_EQ(scanner.ReadLine(), fmt::format("id {}", scan_done));
  EXPECT_EQ(scanner.ReadLine(), "posted");
  EXPECT_EQ(first->ReadLine(), line);
  EXPECT_EQ(second->ReadLine(), line);
  EXPECT_TRUE(main.lines.WaitFor(line, 2));
  EXPECT_TRUE(popup.lines.WaitFor(line, 2));
  EXPECT_TRUE(inner.lines.All().empty());
}

TEST_F(WindowRegistry, PeersOfAnotherUserAreRefusedBothWays) {
  auto running = StartMainWindow();
  HWND found = FindWindowW(kMainClass, kMainCaption);
  ASSERT_NE(found, nullptr);
  // Every peer looks like another user's to this process.
  os::SetExpectedPeerUidForTesting(geteuid() + 1);
  EXPECT_EQ(FindWindowW(kMainClass, kMainCaption), nullptr);
  EXPECT_FALSE(PostMessageW(found, WM_USER + 119, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  LRESULT result = 5;
  EXPECT_FALSE(os::SendMessageWithin(found, WM_USER + 128, 1, 0, 1000, &result));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  os::SetExpectedPeerUidForTesting(std::nullopt);
  EXPECT_EQ(Finish(*running), std::vector<std::string>{"end"});  // nothing reached it

  // And a window whose process sees this one as another user's.
  auto wary = StartMainWindow({"foreign"});
  EXPECT_EQ(FindWindowW(kMainClass, kMainCaption), nullptr);
  EXPECT_TRUE(PostMessageW(HWND_BROADCAST, WM_USER + 1, 0, 0));
  EXPECT_EQ(Finish(*wary), std::vector<std::string>{"end"});
}

TEST_F(WindowRegistry, SendToAHungWindowCanBeBoundedAndPostsNeverWait) {
  auto hung = StartMainWindow({"hang"});
  HWND found = FindWindowW(kMainClass, kMainCaption);  // served without the UI thread
  ASSERT_NE(found, nullptr);
  LRESULT result = 5;
  EXPECT_FALSE(os::SendMessageWithin(found, WM_USER + 128, 1, 0, 200, &result));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(PostMessageW(found, WM_USER + 119, 1, 0));
  EXPECT_TRUE(PostMessageW(found, WM_USER + 120, 2, 0));
  // Requests about the window are still answered while its thread hangs.
  EXPECT_TRUE(IsWindow(found));
  // Once its thread is free again it handles what came meanwhile, posts in
  // the order they were sent.
  auto rest = Finish(*hung);
  auto first = std::find(rest.begin(), rest.end(), "post 1143 1 0");
  auto second = std::find(rest.begin(), rest.end(), "post 1144 2 0");
  ASSERT_NE(first, rest.end());
  ASSERT_NE(second, rest.end());
  EXPECT_LT(first, second);
}

TEST_F(WindowRegistry, RegisteredMessageIdsAgreeAcrossProcessesAndNeverCollide) {
  // Names of this run alone: the process keeps the ids it registered, and an
  // earlier run of this test in the process registered them in another
  // runtime folder.
  static int runs = 0;
  const std::u16string run = os::Utf8ToUtf16(std::to_string(++runs));
  const std::u16string message = u"ids-test-message-" + run;
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
  UINT id = RegisterWindowMessageW(message.c_str());
  EXPECT_GE(id, 0xC000u);
  EXPECT_LE(id, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessageW((u"IDS-TEST-MESSAGE-" + run).c_str()), id);

  // Two names whose first choice is the same id.
  std::map<UINT, std::u16string> seen;
  std::u16string first, second;
  for (int i = 0; second.empty(); ++i) {
    std::u16string name = u"collide-" + run + u"-" + os::Utf8ToUtf16(std::to_string(i));
    auto [it, fresh] = seen.emplace(os::MessageIdCandidate(name), name);
    if (!fresh) {
      first = it->second;
      second = name;
    }
  }
  UINT first_id = RegisterWindowMessageW(first.c_str());
  EXPECT_EQ(first_id, os::MessageIdCandidate(first));
  ChildProcess other(HelperArgs({"message-id", os::Utf16ToUtf8(second), os::Utf16ToUtf8(first),
                                 os::Utf16ToUtf8(message)}),
                     runtime_.ChildEnvironment());
  auto second_there = other.ReadLine();
  ASSERT_TRUE(second_there);
  EXPECT_NE(*second_there, std::to_string(first_id));
  EXPECT_EQ(other.ReadLine(), std::to_string(first_id));
  EXPECT_EQ(other.ReadLine(), std::to_string(id));
  EXPECT_EQ(std::to_string(RegisterWindowMessageW(second.c_str())), *second_there);
}

}  // namespace
