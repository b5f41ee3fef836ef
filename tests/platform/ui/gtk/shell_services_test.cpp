// Message boxes, shell dialogs and menus answered by script; the clipboard
// listener and the tray on the display.
#include <gtk/gtk.h>

#include <fstream>
#include <memory>

#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "platform/ui/shell/dialog_answers.h"
#include "platform/ui/shell/win_shell.h"
#include "platform/ui/window/icon.h"
#include "tests/platform/ui/gtk/gtk_test_support.h"
#include "tests/support/temp_dir.h"
// Last: Xlib's macros clash with the headers above.
#include "tests/platform/ui/gtk/embedding_tray.h"

namespace {

class ScriptedDialogs : public ::testing::Test {
 protected:
  void SetUp() override { uishell::ClearDialogRecords(); }
  void TearDown() override {
    os::OverrideSetting("dialog_answers", std::nullopt);
    os::OverrideSetting("dialog_record", std::nullopt);
  }
};

TEST_F(ScriptedDialogs, MessageBoxesTakeTheScriptedButtonsInOrderAndAreRecorded) {
  os::OverrideSetting("dialog_answers", "IDYES|7|IDYES|1");
  EXPECT_EQ(MessageBoxW(nullptr, u"有下载任务待完成，退出后无法继续下载！", u"提示", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(MessageBoxW(nullptr, u"再问一次", u"提示", MB_YESNO), IDNO);
  // An answer the box has no button for, and answers used up: the safe
  // button, as a box closed without a choice.
  EXPECT_EQ(MessageBoxW(nullptr, u"请先加入下载链接！", u"岚柏软件管家", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"第四个", u"提示", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"第五个", u"提示", MB_YESNO), IDNO);
  auto records = uishell::DialogRecords();
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].kind, "messagebox");
  EXPECT_EQ(records[0].text, u"有下载任务待完成，退出后无法继续下载！");
  EXPECT_EQ(records[0].caption, u"提示");
  EXPECT_EQ(records[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(records[0].answer, u"6");
  // A new script starts from its first answer.
  os::OverrideSetting("dialog_answers", "IDNO");
  EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_YESNO), IDNO);
  // So does the same script set again (by the next test, say), once its
  // answers were used up.
  for (int round = 0; round < 2; ++round) {
    os::OverrideSetting("dialog_answers", "IDYES");
    EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_YESNO), IDYES) << "round " << round;
    EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_YESNO), IDNO) << "round " << round;
  }
}

TEST_F(ScriptedDialogs, FolderPickerAndFileOpenGiveWindowsPathsOrCancel) {
  testsupport::TempDir dir;
  std::string torrent = dir.path() + "/a.torrent";
  std::ofstream(torrent) << "d4:infoe";
  std::u16string torrent_path = os::WindowsPath(torrent);
  std::string script = "D:\\downloads\\|cancel|" + os::Utf16ToUtf8(torrent_path) + "|cancel|Z:\\no\\such.torrent";
  os::OverrideSetting("dialog_answers", script);
  os::OverrideSetting("dialog_record", dir.path() + "/record.txt");

  BROWSEINFOW info;
  info.lpszTitle = u"选择文件路径";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN;
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  ASSERT_NE(list, nullptr);
  WCHAR path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListW(list, path));
  EXPECT_EQ(std::u16string(path), u"D:\\downloads");
  CoTaskMemFree(list);
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);

  WCHAR file[260] = {};
  OPENFILENAMEW ofn;
  ofn.lpstrFilter = u"Torrent Files\0*.torrent\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 260;
  ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), torrent_path);
  EXPECT_EQ(std::u16string(file + ofn.nFileOffset), u"a.torrent");
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  // A file that must exist and does not is no answer.
  EXPECT_FALSE(GetOpenFileNameW(&ofn));

  std::string recorded;
  ASSERT_TRUE(os::ReadWholeHostFile(dir.path() + "/record.txt", recorded));
  EXPECT_NE(recorded.find("folder\t选择文件路径\t\t3\tD:\\downloads\n"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("openfile\t\t\t6144\tcancel\n"), std::string::npos) << recorded;
}

TEST_F(ScriptedDialogs, TrayMenuReturnsTheScriptedCommand) {
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 24, u"显示"));
  ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 16, u"退出"));
  os::OverrideSetting("dialog_answers", "16|0|99");
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, nullptr, nullptr), 16);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, nullptr, nullptr), 0);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, nullptr, nullptr), 0);
  EXPECT_EQ(uishell::DialogRecords().back().text, u"24 显示, 16 退出");
  EXPECT_TRUE(DestroyMenu(menu));
}

using DisplayServices = gtktest::GtkKitTest;

TEST_F(DisplayServices, ClipboardChangesReachTheListeningWindow) {
  uitest::RunOnUi([] {
    auto* window = new uitest::TestWindow(u"gtk", u"main.xml");
    ASSERT_NE(window->Create(nullptr, u"剪贴板", WS_POPUP, 0, true), nullptr);
    int updates = 0;
    window->on_message = [&](UINT msg, WPARAM, LPARAM, bool&) {
      if (msg == WM_CLIPBOARDUPDATE) ++updates;
      return LRESULT(0);
    };
    ASSERT_TRUE(AddClipboardFormatListener(window->GetHWND()));
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "复制的文字", -1);
    EXPECT_TRUE(uitest::Pump([&] { return updates > 0; }));
    ASSERT_TRUE(RemoveClipboardFormatListener(window->GetHWND()));
    int seen = updates;
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "再一次", -1);
    gtktest::Settle(300);
    EXPECT_EQ(updates, seen);
    EXPECT_FALSE(RemoveClipboardFormatListener(window->GetHWND()));
    window->DestroyNow();
  });
}

TEST_F(DisplayServices, TrayIconNeedsATrayOnTheDesktop) {
  NOTIFYICONDATAW data;
  data.uID = 108;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = 2026;
  std::u16string tip = u"岚柏软件管家";
  std::copy(tip.begin(), tip.end(), data.szTip);
  // Xvfb runs no tray: adding fails (and is logged), there is nothing to delete.
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &data));
}

// A 16 x 16 picture of one colour, as LoadImageW gives an icon (PNG bytes).
HICON__ PlainIcon(guint32 rgba) {
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
  gdk_pixbuf_fill(picture, rgba);
  gchar* bytes = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(picture, &bytes, &size, "png", nullptr, nullptr);
  HICON__ icon{std::string(bytes, size), 16, 16};
  g_free(bytes);
  g_object_unref(picture);
  return icon;
}

// Pixels of a picture near one 0xRRGGBB colour.
int CountNear(GdkPixbuf* picture, uint32_t colour) {
  if (!picture) return 0;
  int count = 0, channels = gdk_pixbuf_get_n_channels(picture), stride = gdk_pixbuf_get_rowstride(picture);
  const guchar* pixels = gdk_pixbuf_get_pixels(picture);
  for (int y = 0; y < gdk_pixbuf_get_height(picture); ++y)
    for (int x = 0; x < gdk_pixbuf_get_width(picture); ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      if (gtktest::Near((uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2], colour, 30)) ++count;
    }
  return count;
}

// On a desktop with a tray the icon is there, with the program's picture,
// and changes with it.
TEST_F(DisplayServices, TrayIconShowsTheProgramsPictureInTheDesktopsTray) {
  uitest::RunOnUi([] {
    HICON__ red = PlainIcon(0xe0302aff), blue = PlainIcon(0x2e8deeff);
    NOTIFYICONDATAW data;
    auto tray_holder = std::make_unique<gtktest::EmbeddingTray>();
    gtktest::EmbeddingTray& tray = *tray_holder;
    ASSERT_TRUE(tray.owned());
    data.uID = 108;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = 2026;
    data.hIcon = &red;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    EXPECT_TRUE(uitest::Pump([&] { return tray.docked(); })) << "the icon never asked the tray to dock";
    auto shows = [&](uint32_t colour) {
      return uitest::Pump([&] {
        GdkPixbuf* pixels = tray.Pixels();
        int near = CountNear(pixels, colour);
        if (pixels) g_object_unref(pixels);
        return near > 150;
      });
    };
    EXPECT_TRUE(shows(0xe0302a)) << "the tray does not show the program's picture";
    data.uFlags = NIF_ICON;
    data.hIcon = &blue;
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
    EXPECT_TRUE(shows(0x2e8dee)) << "the tray kept the old picture";
    tray_holder.reset();  // as a panel that quits: the icon stays the program's to delete
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  });
}

}  // namespace

namespace {

int RunMessageBoxTool(const std::vector<std::string>& args, const std::string& answers, const std::string& record) {
  std::vector<std::string> all = {std::string(OM_PROGRAM_DIR) + "/message-box"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  gchar** envp = g_get_environ();
  envp = g_environ_setenv(envp, "ORLENMARK_DIALOG_ANSWERS", answers.c_str(), TRUE);
  envp = g_environ_setenv(envp, "ORLENMARK_DIALOG_RECORD", record.c_str(), TRUE);
  gint status = -1;
  bool ran = g_spawn_sync(nullptr, argv.data(), envp, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, nullptr,
                          nullptr, &status, nullptr);
  g_strfreev(envp);
  if (!ran || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(MessageBoxTool, ShowsTheBoxInItsOwnProcessAndExitsWithTheAnswer) {
  testsupport::TempDir dir;
  std::string record = dir.path() + "/record.txt";
  EXPECT_EQ(RunMessageBoxTool({"错误", "你的程序 遇到一个错误，已停止运行，请重新启动"}, "IDOK", record), IDOK);
  EXPECT_EQ(RunMessageBoxTool({"提示", "退出？", "36"}, "IDYES", record), IDYES);
  EXPECT_EQ(RunMessageBoxTool({"提示"}, "IDOK", record), 64);
  EXPECT_EQ(RunMessageBoxTool({"提示", "x", "4x"}, "IDOK", record), 64);
  std::string recorded;
  ASSERT_TRUE(os::ReadWholeHostFile(record, recorded));
  EXPECT_EQ(recorded,
            "messagebox\t错误\t你的程序 遇到一个错误，已停止运行，请重新启动\t0\t1\n"
            "messagebox\t提示\t退出？\t36\t6\n");
}

}  // namespace
