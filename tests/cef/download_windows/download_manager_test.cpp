// The download manager window on the GTK window system: its rows from the
// download manager's lists, progress, the row buttons, the double-click,
// hiding on focus loss, its placement and the exit's DeleteAllTasks.
#include <filesystem>
#include <fstream>

#include "cef/common/window_messages.h"
#include "cef/download_windows/download_form.h"
#include "cef/download_windows/download_item.h"
#include "cef/downloads/download_messages.h"
#include "cef/downloads/download_task_mgr.h"
#include "cef/downloads/icon_cache.h"
#include "foundation/settingsFile.h"
#include "platform/os/paths.h"
#include "platform/os/profile.h"
#include "platform/os/text.h"
#include "platform/ui/control/button.h"
#include "platform/ui/control/list.h"
#include "platform/ui/control/progress.h"
#include "platform/ui/window/backend.h"
#include "platform/ui/window/win_api.h"
#include "tests/cef/download_windows/download_windows_fixture.h"
#include "tests/platform/ui/gtk/gtk_test_support.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/support/script_files.h"
#include "tests/support/wait_until.h"
#include "tests/support/free_port.h"

namespace dlwintest {
namespace {

namespace fs = std::filesystem;

// The values are pasted in without JSON escaping, so a name or file with a quote or a backslash
// would break the text. The address points at a port that refuses connections, so nothing can
// really be downloaded from it.
std::u16string TaskJson(int softid, const std::string& name, const std::string& file) {
  return os::Utf8ToUtf16("{\"softid\":" + std::to_string(softid) + ",\"softname\":\"" + name + "\",\"filename\":\"" +
                         file + "\",\"downurl\":\"" + testsupport::RefusedOrigin() + "/" + file + "\"}");
}

// Lists of a download manager of the test's own: each program in the state
// the test asks for, as its task's reports would leave it.
class Lists {
 public:
  // The list file lives in the test's own folder, which keeps one test's tasks out of the next
  // one's lists.
  explicit Lists(const std::string& folder) : manager(os::WindowsPath(folder + "/downloadlist.dat")) {}
  // Returns the serial of this listing. Listing the same program again gives a new one, and
  // reports have to carry the serial of the listing they belong to.
  std::uint64_t List(int softid, const std::string& name, const std::string& file) {
    std::uint64_t serial = 0;
    EXPECT_TRUE(manager.ListTask(TaskJson(softid, name, file), &serial));
    return serial;
  }
  // Builds the same JSON a task's progress report has and applies it to the lists directly, so a
  // test reaches any state without a running download.
  void Report(int softid, std::uint64_t serial, int state, int progress, const std::u16string& speed) {
    EXPECT_TRUE(manager.UpdateState(BuildProgressJson(softid, state, progress, speed, u""), serial));
  }
  // The form keeps a pointer to this manager, so the tests create Lists before RunWithOwner and
  // let it outlive the window.
  CDownLoadTaskMgr manager;
};

// The demo catalogue's icon of a program as the icon cache keeps it.
void CacheDemoIcon(int softid) {
  // The cache names its file by a Windows path. It has to be mapped to the host's path before
  // std::filesystem can create the folder and copy the picture.
  std::u16string target = ZuDownloadIconMgr::GetInstance().IconFilePath(softid);
  std::string host = os::HostPath(target).value_or("");
  fs::create_directories(fs::path(host).parent_path());
  fs::copy_file(std::string(OM_SOURCE_DIR) + "/demo/quellora/softicon48/" + std::to_string(softid) + ".png", host,
                fs::copy_options::overwrite_existing);
}

// The lists should be filled before this is called, because Popup reads them for the rows and also
// places the window at the anchor.
DownloadForm* OpenManager(OwnerWindow* owner, CDownLoadTaskMgr& manager, ui::CPoint anchor = ui::CPoint(300, 140)) {
  auto* form = new DownloadForm(owner->GetHWND(), anchor.x, anchor.y, &manager);
  EXPECT_TRUE(form->Create(owner->GetHWND(), DownloadForm::kClassName, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, true));
  form->Popup();
  gtktest::Settle(200);
  return form;
}

// Fetch the row again after a tab change, a removal or a Popup, since these rebuild or shift the
// rows and an earlier pointer or index may no longer fit.
DownloadItem* Row(DownloadForm* form, int index) {
  return dynamic_cast<DownloadItem*>(form->list()->GetItemAt(index));
}

// The click goes to the control's place in the window, so a hidden button has to fail here and not
// let the click land on whatever lies there.
void ClickIn(ui::Window* window, ui::Box* row, const char16_t* name) {
  ui::Control* control = row->FindSubControl(name);
  ASSERT_NE(control, nullptr);
  ASSERT_TRUE(control->IsVisible()) << os::Utf16ToUtf8(name);
  uitest::Click(window, control);
}

std::u16string Text(DownloadItem* row, const char16_t* name) { return row->FindSubControl(name)->GetText(); }
bool Shown(DownloadItem* row, const char16_t* name) { return row->FindSubControl(name)->IsOwnVisible(); }

using DownloadManagerWindow = DownloadWindowsTest;

// Five programs in different states are split over two tabs: four rows under downloading and one
// under downloaded. Program 1010 is in both of the manager's lists, which is the case that could
// show up twice.
TEST_F(DownloadManagerWindow, RowsShowEachStateAndTheDownloadedTabLeavesOutWhatIsDownloadingAgain) {
  Lists lists(world_->HostDownloads());
  for (int softid : {1001, 1003, 1005, 1007, 1010}) CacheDemoIcon(softid);
  std::uint64_t a = lists.List(1001, "墨光文本编辑器", "LumenText_setup.exe");
  lists.Report(1001, a, kTaskDownloading, 45, u"1.5MB/S");
  lists.List(1003, "像素画板", "PixelPainter_setup.exe");  // waiting for a task thread
  std::uint64_t c = lists.List(1005, "港湾影音", "HarborPlayer_setup.exe");
  lists.Report(1005, c, kTaskFailed, 0, u"");
  std::uint64_t d = lists.List(1007, "轻办公（文字、表格与演示）", "OfficeLite_setup.exe");
  lists.Report(1007, d, kTaskDownloaded, 100, u"");
  // Downloaded once, and now downloading again: shown only as downloading.
  std::uint64_t e = lists.List(1010, "回声聊天", "EchoChat_setup.exe");
  lists.Report(1010, e, kTaskDownloaded, 100, u"");
  lists.Report(1010, e, kTaskIdle, 0, u"");  // its install step ended
  // The second listing puts 1010 back among the running tasks with a new serial, while its earlier
  // finished record stays. The report below uses e2, not e.
  std::uint64_t e2 = lists.List(1010, "回声聊天", "EchoChat_setup.exe");
  lists.Report(1010, e2, kTaskDownloading, 8, u"512KB/s");

  RunWithOwner([&](OwnerWindow* owner) {
    DownloadForm* form = OpenManager(owner, lists.manager);
    ASSERT_EQ(form->list()->GetCount(), 4);
    // Rows come in the order the programs were listed. Only the failed one offers retry, while
    // each has a delete button.
    struct Expected {
      int softid;
      const char16_t* state;
      bool retry;
    } in_progress[] = {{1001, u"45%  1.5MB/S", false},
                       {1003, u"正在准备下载", false},
                       {1005, u"下载失败，请重试", true},
                       {1010, u"8%  512KB/s", false}};
    for (int i = 0; i < 4; ++i) {
      DownloadItem* row = Row(form, i);
      // A row's control name is its softid as text, which is how a row is told apart from the
      // others.
      EXPECT_EQ(row->GetName(), os::Utf8ToUtf16(std::to_string(in_progress[i].softid)));
      EXPECT_EQ(Text(row, u"label_state"), in_progress[i].state);
      EXPECT_EQ(Shown(row, u"btn_retry"), in_progress[i].retry) << i;
      EXPECT_TRUE(Shown(row, u"btn_del"));
    }
    EXPECT_EQ(Text(Row(form, 0), u"label_title"), u"墨光文本编辑器");
    EXPECT_EQ(Row(form, 0)->FindSubControl(u"control_img")->GetBkImage(),
              ZuDownloadIconMgr::GetInstance().IconFilePath(1001));
    // The bar behind the row: its share of the row's width.
    int row_width = Row(form, 0)->GetPos().GetWidth();
    ASSERT_GT(row_width, 0);
    // The width is a whole-number share: a row 300 wide at 45 percent gives a bar of 135.
    EXPECT_EQ(Row(form, 0)->FindSubControl(u"label_progress")->GetPos().GetWidth(), row_width * 45 / 100);
    // The progress control carries the value but stays hidden; what the user sees is the label
    // whose width was checked above.
    EXPECT_EQ(dynamic_cast<ui::Progress*>(Row(form, 0)->FindSubControl(u"progress"))->GetValue(), 45);
    EXPECT_FALSE(Row(form, 0)->FindSubControl(u"progress")->IsVisible());
    Screenshot(form->GetHWND(), "manager_downloading");

    Click(form, u"download_complete");
    EXPECT_EQ(form->current_tab(), DownloadForm::kTabDownloaded);
    EXPECT_EQ(form->FindControl(u"box_download")->GetBkImage(), u"./skin/images/tab_downloadfinish.png");
    // Both 1007 and 1010 have finished, but 1010 is running again and is left out here.
    ASSERT_EQ(form->list()->GetCount(), 1);
    EXPECT_EQ(Row(form, 0)->GetName(), u"1007");
    // The same state reads differently by tab: a downloaded task still under downloading says it
    // is being installed, as the next test shows.
    EXPECT_EQ(Text(Row(form, 0), u"label_state"), u"已下载");
    EXPECT_EQ(Text(Row(form, 0), u"label_title"), u"轻办公（文字、表格与演示）");
    EXPECT_EQ(Row(form, 0)->GetToolTipText(), u"双击打开");
    Screenshot(form->GetHWND(), "manager_downloaded");

    Click(form, u"downlaod_now");
    EXPECT_EQ(form->list()->GetCount(), 4);
    EXPECT_EQ(form->FindControl(u"box_download")->GetBkImage(), u"./skin/images/tab_downloading.png");
  });
}

TEST_F(DownloadManagerWindow, ProgressUpdatesOrRemovesItsRowOnEitherTab) {
  Lists lists(world_->HostDownloads());
  lists.List(1001, "墨光文本编辑器", "LumenText_setup.exe");
  lists.List(1003, "像素画板", "PixelPainter_setup.exe");
  std::uint64_t d = lists.List(1007, "轻办公", "OfficeLite_setup.exe");
  lists.Report(1007, d, kTaskDownloaded, 100, u"");
  RunWithOwner([&](OwnerWindow* owner) {
    DownloadForm* form = OpenManager(owner, lists.manager);
    ASSERT_EQ(form->list()->GetCount(), 2);
    DownloadItem* row = Row(form, 0);
    int row_width = row->GetPos().GetWidth();
    // OnProgress is called straight on the form, so only the shown rows change. The manager's
    // lists keep their state, which matters when the tab is changed below.
    EXPECT_TRUE(form->OnProgress(BuildProgressJson(1001, kTaskDownloading, 50, u"12KB/s", u"")));
    EXPECT_EQ(Text(row, u"label_state"), u"50%  12KB/s");
    // A new bar width takes effect at the next layout, so the layout is forced before measuring.
    form->GetRoot()->Arrange();
    EXPECT_EQ(row->FindSubControl(u"label_progress")->GetPos().GetWidth(), row_width / 2);
    // A finished download doesn't take the row away, because the install step still follows. The
    // row leaves with the installed or the idle state.
    EXPECT_TRUE(form->OnProgress(BuildProgressJson(1001, kTaskDownloaded, 100, u"", u"")));
    EXPECT_EQ(Text(row, u"label_state"), u"安装中");
    // The report carries 30 percent and a speed, but a failure's text shows neither.
    EXPECT_TRUE(form->OnProgress(BuildProgressJson(1003, kTaskFailed, 30, u"9KB/s", u"")));
    EXPECT_EQ(Text(Row(form, 1), u"label_state"), u"下载失败，请重试");
    EXPECT_TRUE(Shown(Row(form, 1), u"btn_retry"));
    // Installed (3) or cancelled (0): the row goes.
    EXPECT_TRUE(form->OnProgress(BuildProgressJson(1001, kTaskInstalled, 100, u"", u"C:\\\\x.exe")));
    ASSERT_EQ(form->list()->GetCount(), 1);
    EXPECT_EQ(Row(form, 0)->GetName(), u"1003");
    // The records behind the rows have to shrink together with the list, or a row and its record
    // would no longer match.
    EXPECT_EQ(form->shown_records().size(), 1u);
    // Not shown, or no JSON at all: ignored.
    EXPECT_FALSE(form->OnProgress(BuildProgressJson(1001, kTaskDownloading, 10, u"", u"")));
    EXPECT_FALSE(form->OnProgress(BuildProgressJson(4242, kTaskDownloading, 10, u"", u"")));
    // Text that doesn't parse must be turned down without touching any row.
    EXPECT_FALSE(form->OnProgress(u"{softid"));

    Click(form, u"download_complete");
    ASSERT_EQ(form->list()->GetCount(), 1);
    // The idle state removes a row under downloaded as well, so an ended install step clears it
    // from whichever tab is open.
    EXPECT_TRUE(form->OnProgress(BuildProgressJson(1007, kTaskIdle, 0, u"", u"")));
    EXPECT_EQ(form->list()->GetCount(), 0);
  });
}

TEST_F(DownloadManagerWindow, DeleteAndRetryTellTheMainWindowAndTakeTheRowAwayAtOnce) {
  Lists lists(world_->HostDownloads());
  lists.List(1001, "墨光文本编辑器", "LumenText_setup.exe");
  std::uint64_t b = lists.List(1005, "港湾影音", "HarborPlayer_setup.exe");
  lists.Report(1005, b, kTaskFailed, 0, u"");
  RunWithOwner([&](OwnerWindow* owner) {
    DownloadForm* form = OpenManager(owner, lists.manager);
    ASSERT_EQ(form->list()->GetCount(), 2);
    // The failed row is second, so taking it away leaves the other row at index 0 for the delete
    // below.
    ClickIn(form, Row(form, 1), u"btn_retry");  // only the failed row has one
    EXPECT_EQ(form->list()->GetCount(), 1);
    // The row has gone by now, but the main window's message arrives through the queue, so the
    // test pumps until it is there. Its WPARAM is the softid.
    ASSERT_TRUE(PumpUntil([&] { return !owner->Of(UM_RETRY_DOWNLOAD).empty(); }));
    EXPECT_EQ(owner->Of(UM_RETRY_DOWNLOAD), std::vector<WPARAM>{1005});

    EXPECT_FALSE(form->FindControl(u"lbl_empty")->IsVisible());
    ClickIn(form, Row(form, 0), u"btn_del");
    EXPECT_EQ(form->list()->GetCount(), 0);
    // Removing the last row by its button has to bring up the empty text at once, without another
    // Popup.
    EXPECT_TRUE(form->FindControl(u"lbl_empty")->IsVisible());
    ASSERT_TRUE(PumpUntil([&] { return !owner->Of(UM_DELETE_DOWNLOAD).empty(); }));
    EXPECT_EQ(owner->Of(UM_DELETE_DOWNLOAD), std::vector<WPARAM>{1001});
    // The lists themselves are the main window's to change.
    EXPECT_EQ(lists.manager.CopyRunningList().size(), 2u);

    Click(form, u"settingbtn");
    Click(form, u"btn_download_path");
    // The folder message is the later of the two, so once it has arrived the settings message can
    // be checked without a wait of its own.
    ASSERT_TRUE(PumpUntil([&] { return !owner->Of(UM_OPEN_DOWNLOAD_FOLDER).empty(); }));
    EXPECT_EQ(owner->Of(UM_SHOW_SETTINGS).size(), 1u);
  });
}

TEST_F(DownloadManagerWindow, DoubleClickRunsTheDownloadedInstallerOrShowsAnyOtherFile) {
  // The tasks downloaded into the test's folder.
  WritePrivateProfileStringW(kSettingsSection, kSettingDownloadPath, world_->Downloads().c_str(),
                             os::WindowsPath(settings_file_).c_str());
  std::string ran = world_->HostDownloads() + "/ran.txt";
  // The script appends its own path to ran.txt, so the number of lines is the number of runs. The
  // shell expands $0 inside the double quotes, and the single quotes keep the target path whole.
  testsupport::WriteScript(world_->HostDownloads() + "/setup.exe", "echo \"$0\" >> '" + ran + "'");
  std::ofstream(world_->HostDownloads() + "/notes.zip") << "zip";
  Lists lists(world_->HostDownloads());
  // One entry for each way a double-click can go: an installer to run, an archive to show in its
  // folder, and an installer whose file was never created.
  struct Entry {
    int softid;
    const char* file;
  } entries[] = {{1001, "setup.exe"}, {1002, "notes.zip"}, {1003, "gone.exe"}};
  for (const Entry& entry : entries) {
    std::uint64_t serial = lists.List(entry.softid, "x", entry.file);
    lists.Report(entry.softid, serial, kTaskDownloaded, 100, u"");
  }
  RunWithOwner([&](OwnerWindow* owner) {
    DownloadForm* form = OpenManager(owner, lists.manager);
    Click(form, u"download_complete");
    ASSERT_EQ(form->list()->GetCount(), 3);
    DoubleClick(form, Row(form, 0));
    // The installer runs as a process of its own, so its line may come after the double-click
    // returns.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !Lines(ran).empty(); }));
    EXPECT_EQ(Lines(ran), std::vector<std::string>{world_->HostDownloads() + "/setup.exe"});
    DoubleClick(form, Row(form, 1));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !Lines(world_->OpenedFile()).empty(); }));
    EXPECT_EQ(Lines(world_->OpenedFile()), std::vector<std::string>{"/select, C:\\downloads\\notes.zip"});
    // A file that is gone: nothing is run or shown.
    EXPECT_FALSE(OpenDownloadedFile(Row(form, 2)->record()));
    DoubleClick(form, Row(form, 2));
    // Time for a mistaken start to leave its trace; both counts must still be 1 after it.
    PumpFor(300);
    EXPECT_EQ(Lines(ran).size(), 1u);
    EXPECT_EQ(Lines(world_->OpenedFile()).size(), 1u);
  });
}

TEST_F(DownloadManagerWindow, FocusLossHidesItRightClicksDoNothingAndShowingRebuildsTheRows) {
  Lists lists(world_->HostDownloads());
  lists.List(1001, "墨光文本编辑器", "LumenText_setup.exe");
  RunWithOwner([&](OwnerWindow* owner) {
    DownloadForm* form = OpenManager(owner, lists.manager);
    ASSERT_TRUE(form->IsWindowVisible());
    // A result of 0 means the form dealt with the message itself. The point lies on a row, where a
    // context menu would be most likely to appear.
    for (UINT message : {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_CONTEXTMENU})
      EXPECT_EQ(SendMessageW(form->GetHWND(), message, 0, uitest::CenterOf(Row(form, 0))), 0);
    EXPECT_TRUE(form->IsWindowVisible());
    // The user works in the main window again.
    owner->ActivateNow();
    // The form learns of the lost focus from the window system's events, so hiding needs the loop
    // to run.
    ASSERT_TRUE(PumpUntil([&] { return !form->IsWindowVisible(); }));
    EXPECT_TRUE(IsWindow(form->GetHWND()));

    // Listed while the form is hidden. The same window must then show two rows, so Popup has to
    // read the lists again and not bring back the old rows.
    lists.List(1003, "像素画板", "PixelPainter_setup.exe");
    form->Popup();
    EXPECT_TRUE(form->IsWindowVisible());
    EXPECT_EQ(form->list()->GetCount(), 2);
  });
}

TEST_F(DownloadManagerWindow, HangsBelowItsAnchorAndStaysInsideTheWorkArea) {
  Lists lists(world_->HostDownloads());
  RunWithOwner([&](OwnerWindow* owner) {
    ui::UiRect work = ui::GetWindowSystem()->WorkArea(ui::CPoint(300, 140));
    DownloadForm* form = OpenManager(owner, lists.manager, ui::CPoint(300, 140));
    ui::UiRect at = form->GetWindowRect();
    EXPECT_EQ(at.left, 300);
    // One pixel below the anchor's 140, while the left edge is exactly the anchor's x.
    EXPECT_EQ(at.top, 141);
    EXPECT_EQ(at.GetWidth(), 300);
    EXPECT_EQ(at.GetHeight(), 382);
    EXPECT_TRUE(form->FindControl(u"lbl_empty")->IsVisible());
    EXPECT_EQ(form->FindControl(u"lbl_empty")->GetText(), u"暂无正在下载的任务");
    Screenshot(form->GetHWND(), "manager_empty");
    // From here a window 300 wide would reach 260 past the right edge, and one 382 high would go
    // far below the bottom. It has to be pushed back until both edges touch the work area's.
    form->SetAnchor(ui::CPoint(work.right - 40, work.bottom - 100));
    form->Popup();
    at = form->GetWindowRect();
    EXPECT_EQ(at.right, work.right);
    EXPECT_EQ(at.bottom, work.bottom);
  });
}

TEST_F(DownloadManagerWindow, DeleteAllTasksEmptiesTheRunningListWithoutAWindow) {
  Lists lists(world_->HostDownloads());
  lists.List(1001, "a", "a.exe");
  lists.List(1002, "b", "b.exe");
  std::uint64_t c = lists.List(1003, "c", "c.exe");
  // The finished report moves the third task out of the running list, so DeleteAllTasks has two
  // tasks to drop and one it must leave alone.
  lists.Report(1003, c, kTaskDownloaded, 100, u"");
  // Create is never called and there is no owner, so DeleteAllTasks must work on the manager
  // without touching a control or a window handle.
  DownloadForm form(nullptr, 0, 0, &lists.manager);
  form.DeleteAllTasks();
  EXPECT_TRUE(lists.manager.CopyRunningList().empty());
  EXPECT_EQ(lists.manager.CopyFinishedList().size(), 1u);
  EXPECT_TRUE(form.shown_records().empty());
}

// The texts and the width are checked through static functions, without a window. Percent and
// speed appear only while downloading, with two spaces between them.
TEST(DownloadRowTexts, StateTextAndBarWidth) {
  EXPECT_EQ(DownloadItem::StateText(kTaskDownloading, 37, u"1.5MB/S"), u"37%  1.5MB/S");
  EXPECT_EQ(DownloadItem::StateText(kTaskDownloading, 0, u"0KB/s"), u"0%  0KB/s");
  EXPECT_EQ(DownloadItem::StateText(kTaskDownloaded, 100, u""), u"安装中");
  EXPECT_EQ(DownloadItem::StateText(kTaskFailed, 50, u"3KB/s"), u"下载失败，请重试");
  EXPECT_EQ(DownloadItem::StateText(kTaskListed, 0, u""), u"正在准备下载");
  EXPECT_EQ(DownloadItem::ProgressBarWidth(300, 50), 150);
  EXPECT_EQ(DownloadItem::ProgressBarWidth(0, 50), 142);  // not placed yet: 284 wide
  // 301 * 33 / 100 is 99.33 and the fraction is cut off, so the bar is never wider than its true
  // share.
  EXPECT_EQ(DownloadItem::ProgressBarWidth(301, 33), 99);
}

}  // namespace
}  // namespace dlwintest
