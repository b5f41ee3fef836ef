// Native dialogs and menus opened from a posted message run a nested loop;
// that loop serves what the UI loop serves: sends from worker threads,
// posted messages and the window's timers, also after other dialogs ran.
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/shell/win_shell.h"
#include "tests/platform/ui/gtk/gtk_test_support.h"

namespace {

constexpr UINT kMsgOpen = WM_USER + 200;
constexpr UINT kMsgAsk = WM_USER + 201;
constexpr UINT kMsgPost = WM_USER + 202;
constexpr UINT_PTR kTimer = 5;

// Answers every open message box and dismisses every open native menu.
void CloseNativeDialogs() {
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item; item = item->next) {
    GtkWidget* widget = GTK_WIDGET(item->data);
    if (!gtk_widget_get_visible(widget)) continue;
    if (GTK_IS_DIALOG(widget)) {
      gtk_dialog_response(GTK_DIALOG(widget), IDOK);
    } else if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget)); child && GTK_IS_MENU(child)) {
      gtk_menu_shell_cancel(GTK_MENU_SHELL(child));
    }
  }
  g_list_free(all);
}

// Closes them a little later from a GLib timeout (not a kit task, so it
// fires whatever the kit's loop does).
guint CloseNativeDialogsAfter(int ms) {
  return g_timeout_add(ms, [](gpointer) -> gboolean {
    CloseNativeDialogs();
    return G_SOURCE_CONTINUE;
  }, nullptr);
}

enum class Nested { kMessageBox, kTrayMenu };

void RunNested(Nested kind, HWND hwnd) {
  if (kind == Nested::kMessageBox) {
    MessageBoxW(hwnd, u"有下载任务待完成，退出后无法继续下载！", u"提示", MB_YESNO | MB_ICONQUESTION);
  } else {
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 24, u"显示");
    AppendMenuW(menu, MF_STRING, 16, u"退出");
    TrackPopupMenu(menu, TPM_RETURNCMD, 100, 100, 0, hwnd, nullptr);
    DestroyMenu(menu);
  }
}

class NestedLoops : public gtktest::GtkKitTest, public ::testing::WithParamInterface<std::pair<Nested, Nested>> {};

TEST_P(NestedLoops, ServeSendsPostsAndTimersAfterEarlierDialogs) {
  auto [earlier, nested] = GetParam();
  uitest::RunOnUi([earlier = earlier, nested = nested] {
    auto* window = new uitest::TestWindow(u"gtk", u"main.xml");
    ASSERT_NE(window->Create(nullptr, u"嵌套循环", WS_POPUP, 0, true), nullptr);
    HWND hwnd = window->GetHWND();
    window->ShowWindow(true, true);
    gtktest::Settle(200);

    // Some native dialog has run and been closed before.
    guint closer = CloseNativeDialogsAfter(150);
    RunNested(earlier, hwnd);
    g_source_remove(closer);

    bool open = false, all_arrived = false;
    std::vector<std::string> seen;
    int ticks = 0;
    std::atomic<int> answered{0};
    std::vector<std::thread> senders;
    auto check = [&] {
      bool sends = std::count_if(seen.begin(), seen.end(), [](auto& s) { return s[0] == 's'; }) == 3;
      bool posts = std::count_if(seen.begin(), seen.end(), [](auto& s) { return s[0] == 'p'; }) == 4;
      if (!all_arrived && sends && posts && ticks >= 2) {
        all_arrived = true;
        CloseNativeDialogs();
      }
    };
    window->on_message = [&](UINT msg, WPARAM wParam, LPARAM, bool& handled) -> LRESULT {
      if (msg == kMsgAsk || msg == kMsgPost) {
        handled = true;
        if (open) seen.push_back((msg == kMsgAsk ? "s" : "p") + std::to_string(wParam));
        check();
        return static_cast<LRESULT>(wParam + 1);
      }
      if (msg == WM_TIMER && wParam == kTimer) {
        handled = true;
        if (open) ++ticks;
        check();
        return 0;
      }
      if (msg != kMsgOpen) return 0;
      handled = true;
      open = true;
      SetTimer(hwnd, kTimer, 30, nullptr);
      PostMessageW(hwnd, kMsgPost, 1, 0);
      for (WPARAM w = 10; w < 13; ++w) {
        senders.emplace_back([&, w] {
          // Blocks until the UI thread has handled it.
          if (SendMessageW(hwnd, kMsgAsk, w, 0) == static_cast<LRESULT>(w + 1)) ++answered;
          PostMessageW(hwnd, kMsgPost, w, 0);
        });
      }
      // Should everything not arrive, the dialog still ends.
      guint safety = g_timeout_add(8000, [](gpointer) -> gboolean {
        CloseNativeDialogs();
        return G_SOURCE_CONTINUE;
      }, nullptr);
      RunNested(nested, hwnd);
      g_source_remove(safety);
      open = false;
      KillTimer(hwnd, kTimer);
      return 0;
    };
    PostMessageW(hwnd, kMsgOpen, 0, 0);
    // Senders still blocked when the dialog ended are served here.
    ASSERT_TRUE(uitest::Pump([&] { return !senders.empty() && !open && answered == 3; }, 15000));
    for (auto& sender : senders) sender.join();
    EXPECT_TRUE(all_arrived) << "seen " << seen.size() << ", ticks " << ticks;
    window->DestroyNow();
  });
}

INSTANTIATE_TEST_SUITE_P(Dialogs, NestedLoops,
                         ::testing::Values(std::make_pair(Nested::kMessageBox, Nested::kMessageBox),
                                           std::make_pair(Nested::kTrayMenu, Nested::kMessageBox),
                                           std::make_pair(Nested::kMessageBox, Nested::kTrayMenu)),
                         [](const auto& info) {
                           auto name = [](Nested kind) { return kind == Nested::kMessageBox ? "Box" : "Menu"; };
                           return std::string(name(info.param.second)) + "After" + name(info.param.first);
                         });

}  // namespace
