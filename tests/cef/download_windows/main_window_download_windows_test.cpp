// The download windows in the real main window: the download button's
// manager, what the hub hands the manager, the hand-over of a link to the
// add-download dialog, and an engine's completion notice that comes through
// a real second start of the program.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "cef/aria2/engine_process.h"
#include "cef/download_windows/download_form.h"
#include "cef/download_windows/download_item.h"
#include "cef/download_windows/download_task_form.h"
#include "cef/download_windows/download_windows.h"
#include "cef/downloads/download_messages.h"
#include "cef/downloads/download_task_mgr.h"
#include "foundation/handover.h"
#include "platform/os/handles.h"
#include "platform/os/processes.h"
#include "platform/os/runtime_lock.h"
#include "platform/ui/control/list.h"
#include "platform/ui/control/rich_edit.h"
#include "platform/ui/nim_comp/windows_manager.h"
#include "tests/cef/aria2/engine_world.h"
#include "tests/support/free_port.h"
#include "tests/cef/main_window/main_window_fixture.h"
#include "tests/platform/ui/gtk/gtk_test_support.h"
#include "tests/support/prefix.h"
#include "tests/support/program_folder.h"
#include "tests/support/script_files.h"

using testsupport::MainWindow;
using testsupport::MainWorld;
using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::RunMainWindowTest;

namespace {

namespace fs = std::filesystem;

std::u16string TaskJson(int softid, const std::string& file) {
  return os::Utf8ToUtf16("{\"softid\":" + std::to_string(softid) + ",\"softname\":\"程序" + std::to_string(softid) +
                         "\",\"filename\":\"" + file + "\",\"downurl\":\"" + testsupport::RefusedOrigin() + "/" + file + "\"}");
}

// The window system's focus events for a new main window arrive before the
// user clicks anything in it.
void SettleFocus() { gtktest::Settle(300); }

ui::Box* RowOf(DownloadForm* form, int index) { return dynamic_cast<ui::Box*>(form->list()->GetItemAt(index)); }

// What a user's click does: through the window's input.
void ClickIn(ui::Window* window, ui::Control* control) {
  ASSERT_NE(control, nullptr);
  ui::UiRect rect = control->GetPos();
  LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  window->Dispatch(WM_MOUSEMOVE, 0, point);
  window->Dispatch(WM_LBUTTONDOWN, 1, point);
  window->Dispatch(WM_LBUTTONUP, 0, point);
}

// The download manager's lists are the process's own: each test leaves them empty.
class ProcessLists {
 public:
  ~ProcessLists() {
    for (const SoftItemRecord& record : Manager().CopyRunningList()) Manager().DeleteTask(record.softid);
  }
  static CDownLoadTaskMgr& Manager() { return CDownLoadTaskMgr::GetInstance(); }
  std::uint64_t List(int softid, const std::string& file) {
    std::uint64_t serial = 0;
    EXPECT_TRUE(Manager().ListTask(TaskJson(softid, file), &serial));
    return serial;
  }
};

TEST(MainWindowDownloadWindows, DownloadButtonHangsTheManagerBelowItAndShowsItAfreshEachTime) {
  RunMainWindowTest([&] {
    ProcessLists lists;
    MainWindow window(u"");
    SettleFocus();
    std::uint64_t first = lists.List(9101, "first.exe");
    window->ShowDownloadManager();
    DownloadForm* form = FindDownloadManager();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->IsWindowVisible());
    EXPECT_EQ(form->GetWindowClassName(), u"Download");
    EXPECT_EQ(form->GetTitle(), u"Download");
    ui::UiRect button = window->FindControl(u"btn_down")->GetPos();
    POINT anchor{button.left - 175, button.top + 10};
    ClientToScreen(window.hwnd(), &anchor);
    EXPECT_EQ(form->GetWindowRect().left, anchor.x);
    EXPECT_EQ(form->GetWindowRect().top, anchor.y + 1);
    ASSERT_EQ(form->list()->GetCount(), 1);

    // The hub's progress reaches the open manager's row.
    window->Dispatch(UM_DOWNLOAD_PROGRESS,
                     reinterpret_cast<WPARAM>(new std::u16string(BuildProgressJson(9101, 1, 64, u"2.0MB/S", u""))),
                     static_cast<LPARAM>(first));
    EXPECT_EQ(RowOf(form, 0)->FindSubControl(u"label_state")->GetText(), u"64%  2.0MB/S");

    // Hidden (the focus went elsewhere), then the button again: the same
    // window, with the rows of the lists as they are now.
    form->ShowCommand(SW_HIDE);
    lists.List(9102, "second.exe");
    window->ShowDownloadManager();
    EXPECT_EQ(FindDownloadManager(), form);
    EXPECT_TRUE(form->IsWindowVisible());
    EXPECT_EQ(form->list()->GetCount(), 2);

    // A row's delete: the hub deletes the task and the window forgets it.
    ClickIn(form, RowOf(form, 1)->FindSubControl(u"btn_del"));
    ASSERT_TRUE(RunLoopUntil([&] { return ProcessLists::Manager().CopyRunningList().size() == 1; }));
    EXPECT_EQ(form->shown_records().size(), 1u);
    EXPECT_EQ(form->list()->GetCount(), 1);

    // Its close button destroys it; the button then makes a new one.
    ClickIn(form, form->FindControl(u"closebtn"));
    ASSERT_TRUE(RunLoopUntil([&] { return FindDownloadManager() == nullptr; }));
    window->ShowDownloadManager();
    ASSERT_NE(FindDownloadManager(), nullptr);
    EXPECT_TRUE(FindDownloadManager()->IsWindowVisible());
    EXPECT_EQ(FindDownloadManager()->list()->GetCount(), 1);
  });
}

TEST(MainWindowDownloadWindows, RetryListsTheTaskAgainInTheOpenManager) {
  RunMainWindowTest([&] {
    ProcessLists lists;
    MainWindow window(u"");
    SettleFocus();
    std::uint64_t serial = lists.List(9201, "retry.exe");
    ProcessLists::Manager().MarkFailed(9201, serial);
    window->ShowDownloadManager();
    DownloadForm* form = FindDownloadManager();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->list()->GetCount(), 1);
    ui::Control* retry = RowOf(form, 0)->FindSubControl(u"btn_retry");
    ASSERT_TRUE(retry->IsVisible());
    ClickIn(form, retry);
    EXPECT_EQ(form->list()->GetCount(), 0);  // gone at once
    // The hub listed the task again and rebuilt the downloading tab.
    ASSERT_TRUE(RunLoopUntil([&] { return form->list()->GetCount() == 1; }));
    EXPECT_EQ(form->list()->GetItemAt(0)->GetName(), u"9201");
  });
}

TEST(MainWindowDownloadWindows, AHandedOverLinkOpensTheDialogAlsoWhileTheManagerIsHidden) {
  RunMainWindowTest([&] {
    ProcessLists lists;
    MainWindow window(u"");
    SettleFocus();
    window->ShowDownloadManager();
    ASSERT_NE(FindDownloadManager(), nullptr);
    FindDownloadManager()->ShowCommand(SW_HIDE);

    EXPECT_TRUE(HandOverViaSharedMemory(window.hwnd(), kUrlSharedMemory, u"\"https://a.example/setup.exe\""));
    auto* dialog = dynamic_cast<CDownloadTaskForm*>(
        nim_comp::WindowsManager::GetInstance()->GetWindow(u"DownloadTask", u"DownloadTask"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->FindControl(u"download_url")->GetText(), u"https://a.example/setup.exe");
    EXPECT_FALSE(window->IsEnabled());
    // The download button still finds the manager, not the dialog.
    window->ShowDownloadManager();
    EXPECT_TRUE(FindDownloadManager()->IsWindowVisible());
    EXPECT_TRUE(HandOverViaSharedMemory(window.hwnd(), kUrlSharedMemory, u"https://b.example/other.exe"));
    EXPECT_EQ(nim_comp::WindowsManager::GetInstance()->GetWindowsByClassName(u"DownloadTask").size(), 1u);
    ClickIn(dialog, dialog->FindControl(u"btn_cancel"));
    ASSERT_TRUE(RunLoopUntil([&] { return window->IsEnabled(); }));
  });
}

TEST(MainWindowDownloadWindows, TheStartsOwnLinkOpensTheDialogAfterTheStart) {
  RunMainWindowTest([&] {
    MainWindow window(u"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
    CDownloadTaskForm* dialog = nullptr;
    ASSERT_TRUE(RunLoopUntil([&] {
      dialog = dynamic_cast<CDownloadTaskForm*>(
          nim_comp::WindowsManager::GetInstance()->GetWindow(u"DownloadTask", u"DownloadTask"));
      return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->FindControl(u"download_url")->GetText(),
              u"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
  });
}

// The program folder of a run of its own (the real program, engine launcher
// and browser runtime linked in, an ini of its own), for the time of a test.
class ProgramFolder {
 public:
  ProgramFolder() : before_(os::Setting("program_dir", "")) {
    testsupport::LayOutProgramFolder(dir_.path());
    // No stand-ins for the prefix: the test's own explorer.exe records what
    // is shown.
    fs::remove_all(dir_ / "stand-ins");
    os::OverrideSetting("program_dir", dir_.path());
  }
  ~ProgramFolder() {
    os::OverrideSetting("program_dir", before_.empty() ? std::nullopt : std::optional<std::string>(before_));
  }

 private:
  testsupport::TempDir dir_;
  std::string before_;
};

TEST(MainWindowDownloadWindows, EngineCompletionComesThroughASecondStartAndUsesTheChosenFolder) {
  ASSERT_TRUE(testsupport::StartMainWindowWorld());
  testsupport::TempPrefix prefix;
  testsupport::TempDir runtime;
  ::chmod(runtime.path().c_str(), 0700);
  os::OverrideSetting("runtime_dir", runtime.path());
  os::OverrideSetting("aria2_rpc_port", std::to_string(testsupport::FreeLoopbackPort()));
  ProgramFolder program;
  // The file manager records what it was asked to show.
  std::string shown = prefix / "shown.txt";
  testsupport::WriteScript(prefix / "Windows/explorer.exe", "printf '%s\\n' \"$*\" >> '" + shown + "'");
  ::chmod((prefix / "Windows/explorer.exe").c_str(), 0755);
  fs::create_directories(prefix / "chosen");
  os::OverrideSetting("dialog_answers", "C:\\chosen");
  // This process stands in for the running first instance.
  os::RuntimeLock instance("Orlenmark.lock");
  ASSERT_EQ(instance.TryTake(), os::RuntimeLock::Result::kTaken);

  testsupport::RunOnUiThread([&] {
    ASSERT_TRUE(testsupport::StartKitWithProgramSkin());
    {
      MainWindow window(u"");
      std::u16string link = os::Utf8ToUtf16(MainWorld().Base() + "/quellora/softicon48/1001.png");
      EXPECT_TRUE(HandOverViaSharedMemory(window.hwnd(), kUrlSharedMemory, link));
      auto* dialog = dynamic_cast<CDownloadTaskForm*>(
          nim_comp::WindowsManager::GetInstance()->GetWindow(u"DownloadTask", u"DownloadTask"));
      ASSERT_NE(dialog, nullptr);
      ClickIn(dialog, dialog->FindControl(u"btn_change_path"));
      EXPECT_EQ(dialog->FindControl(u"download_path")->GetText(), u"C:\\chosen\\");
      ClickIn(dialog, dialog->FindControl(u"btn_ok"));
      ASSERT_TRUE(RunLoopUntil([&] { return window->IsEnabled(); }));
      // aria2 starts the program with the task's id; that start hands the
      // notice to this window, whose engine client shows the file.
      ASSERT_TRUE(RunLoopUntil([&] { return !testsupport::ReadText(shown).empty(); }))
          << "nothing shown; the engine wrote " << fs::exists(prefix / "chosen/1001.png");
      EXPECT_EQ(testsupport::ReadText(shown), "/select, C:\\chosen\\1001.png\n");
    }
    testsupport::StopKitWithProgramSkin();
  });
  if (DWORD engine = aria2::FindEngineProcess()) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, engine);
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
  for (const char* name : {"dialog_answers", "runtime_dir", "aria2_rpc_port"}) os::OverrideSetting(name, std::nullopt);
}

}  // namespace
