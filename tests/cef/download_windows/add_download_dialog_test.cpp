// The add-download dialog on the GTK window system: when it opens, its two
// pages and pickers, its messages, and what it hands to the real download
// engine (aria2 fetching from the local catalogue server).
#include <filesystem>
#include <fstream>

#include "cef/aria2/aria2_task_mgr.h"
#include "cef/aria2/engine_process.h"
#include "cef/aria2/engine_session.h"
#include "cef/download_windows/download_task_form.h"
#include "cef/download_windows/download_windows.h"
#include "foundation/base64.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "platform/ui/control/box.h"
#include "platform/ui/control/button.h"
#include "platform/ui/control/rich_edit.h"
#include "platform/ui/shell/dialog_answers.h"
#include "platform/ui/shell/win_shell.h"
#include "platform/ui/window/win_api.h"
#include "tests/cef/download_windows/download_windows_fixture.h"
#include "tests/platform/ui/gtk/gtk_test_support.h"
#include "tests/support/script_files.h"
#include "tests/support/torrent_file.h"
#include "tests/support/wait_until.h"

namespace dlwintest {
namespace {

namespace fs = std::filesystem;
using aria2::NoticeOutcome;

// EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and only compile in
// void functions. The name goes into the message, which tells a skin change from a logic failure.
ui::Control* Control(ui::Window* window, const char16_t* name) {
  ui::Control* control = window->FindControl(name);
  EXPECT_NE(control, nullptr) << os::Utf16ToUtf8(name);
  return control;
}
std::u16string Text(ui::Window* window, const char16_t* name) { return Control(window, name)->GetText(); }
// Page 0 holds the link box and page 1 the torrent, the order the tabs have in the dialog's
// layout.
int Page(ui::Window* window) { return dynamic_cast<ui::TabBox*>(Control(window, u"download_tab"))->GetCurSel(); }

// The message boxes shown since the last call (their texts).
std::vector<std::u16string> MessageBoxes() {
  std::vector<std::u16string> texts;
  for (const uishell::DialogRecord& record : uishell::DialogRecords())
    if (record.kind == "messagebox") {
      EXPECT_EQ(record.caption, u"岚柏软件管家");
      texts.push_back(record.text);
    }
  // This drops the picker records as well as the message boxes, so a test that wants to check its
  // pickers has to read DialogRecords before it calls this helper.
  uishell::ClearDialogRecords();
  return texts;
}

// Builds a thunder link: the real address between AA and ZZ, Base64-encoded behind the scheme. The
// engine side has to undo both layers to get the address.
std::u16string Thunder(const std::string& link) {
  return u"thunder://" + os::Utf8ToUtf16(Base64EncodeText("AA" + link + "ZZ"));
}

// Drives the real dialog through its controls. Pickers and message boxes don't wait for a user:
// they take their results from the dialog_answers setting and leave a record that the tests read
// back.
class AddDownloadDialog : public DownloadWindowsTest {
 protected:
  void SetUp() override {
    DownloadWindowsTest::SetUp();
    uishell::ClearDialogRecords();
  }
  // Gives null when the dialog refuses the text or another one is open, so callers check the
  // result before using it. The settling time lets the window be laid out before a click or a
  // screenshot.
  CDownloadTaskForm* Open(OwnerWindow* owner, const std::u16string& text) {
    CDownloadTaskForm* dialog = OpenDownloadTaskDialog(owner->GetHWND(), text);
    if (dialog) gtktest::Settle(200);
    return dialog;
  }
  // Answers are separated by a bar and used up in the order the pickers and message boxes appear,
  // so the string has to follow the test's clicks exactly.
  void Answer(const std::string& answers) { os::OverrideSetting("dialog_answers", answers); }
  static bool Closed(HWND dialog) {
    return PumpUntil([&] { return !IsWindow(dialog); });
  }
};

TEST_F(AddDownloadDialog, OpensForALinkOrATorrentPathOnceAndBlocksTheMainWindow) {
  RunWithOwner([&](OwnerWindow* owner) {
    // Texts that must not open a dialog: nothing, a plain word, a command-line switch, and a
    // quoted path whose extension is in capitals, since the torrent extension is matched by case.
    for (const char16_t* text : {u"", u"abc", u"-page=update", u"\"C:\\a\\b.TORRENT\""})
      EXPECT_EQ(Open(owner, text), nullptr) << os::Utf16ToUtf8(text);
    EXPECT_TRUE(owner->IsEnabled());

    // The quotes around the path belong to the command line. They must be gone from torrent_path
    // and from the name shown, while the space inside the path stays.
    CDownloadTaskForm* dialog = Open(owner, u"\"C:\\my files\\movie.torrent\"");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetWindowClassName(), u"DownloadTask");
    EXPECT_EQ(dialog->GetTitle(), u"DownloadTask");
    // The dialog blocks the main window by disabling it, so each way of closing has to enable it
    // again. The test checks this for the cancel button and for the close button.
    EXPECT_FALSE(owner->IsEnabled());
    EXPECT_EQ(Page(dialog), 1);
    EXPECT_TRUE(dynamic_cast<ui::Option*>(Control(dialog, u"opt_bt"))->IsSelected());
    EXPECT_EQ(dialog->torrent_path(), u"C:\\my files\\movie.torrent");
    EXPECT_EQ(Text(dialog, u"lb_name"), u"movie.torrent");
    EXPECT_TRUE(Control(dialog, u"btn_remove_bt")->IsVisible());
    EXPECT_FALSE(Control(dialog, u"btn_add_bt")->IsVisible());
    // Only the end of the default folder is compared, because what comes before it depends on
    // where the test's environment puts the user's folders.
    EXPECT_TRUE(Text(dialog, u"download_path").ends_with(u"\\ravuzuz\\download\\")) << os::Utf16ToUtf8(Text(dialog, u"download_path"));
    Screenshot(dialog->GetHWND(), "dialog_torrent");
    // One dialog at a time.
    EXPECT_EQ(Open(owner, u"https://a.example/x.exe"), nullptr);

    Click(dialog, u"btn_cancel");
    EXPECT_TRUE(Closed(dialog->GetHWND()));
    EXPECT_TRUE(owner->IsEnabled());

    // The same link was refused while the first dialog was open. It is accepted now, which shows
    // that closing gives up the one-dialog hold.
    dialog = Open(owner, u"https://a.example/x.exe");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Page(dialog), 0);
    EXPECT_EQ(Text(dialog, u"download_url"), u"https://a.example/x.exe");
    Click(dialog, u"closebtn");
    EXPECT_TRUE(Closed(dialog->GetHWND()));
    EXPECT_TRUE(owner->IsEnabled());
  });
}

TEST_F(AddDownloadDialog, PagesPickersAndTheMessagesForMissingEntries) {
  std::string torrent = world_->HostDownloads() + "/small.torrent";
  std::ofstream(torrent) << testsupport::OneFileTorrent("small.bin", "bytes");
  fs::create_directories(world_->HostDownloads() + "/chosen");
  // In click order: the folder picker gets a folder and then a cancel, the torrent picker gets a
  // file and then a cancel, and the two message boxes at the end are each answered with OK.
  Answer("C:\\downloads\\chosen|cancel|C:\\downloads\\small.torrent|cancel|IDOK|IDOK");
  RunWithOwner([&](OwnerWindow* owner) {
    CDownloadTaskForm* dialog = Open(owner, u"magnet:?xt=urn:btih:0123");
    ASSERT_NE(dialog, nullptr);
    std::u16string before = Text(dialog, u"download_path");
    Click(dialog, u"btn_change_path");
    // The picker's answer has no trailing backslash and the dialog adds one, so a file name can be
    // appended to the shown path directly.
    EXPECT_EQ(Text(dialog, u"download_path"), u"C:\\downloads\\chosen\\");
    Click(dialog, u"btn_change_path");  // cancelled: unchanged
    EXPECT_EQ(Text(dialog, u"download_path"), u"C:\\downloads\\chosen\\");
    EXPECT_NE(before, Text(dialog, u"download_path"));
    dynamic_cast<ui::RichEdit*>(Control(dialog, u"download_url"))
        ->SetText(u"https://a.example/tool.zip\r\nmagnet:?xt=urn:btih:0123\r\n" + Thunder("https://a.example/b.exe"));
    Screenshot(dialog->GetHWND(), "dialog_links");

    Click(dialog, u"opt_bt");
    EXPECT_EQ(Page(dialog), 1);
    // The dialog was opened with a magnet link, so the torrent page has to start without a name.
    EXPECT_EQ(Text(dialog, u"lb_name"), u"");
    Click(dialog, u"btn_add_bt");
    EXPECT_EQ(dialog->torrent_path(), u"C:\\downloads\\small.torrent");
    EXPECT_EQ(Text(dialog, u"lb_name"), u"small.torrent");
    EXPECT_FALSE(Control(dialog, u"btn_add_bt")->IsVisible());
    Screenshot(dialog->GetHWND(), "dialog_torrent_chosen");
    Click(dialog, u"btn_remove_bt");
    EXPECT_EQ(Text(dialog, u"lb_name"), u"");
    EXPECT_TRUE(dialog->torrent_path().empty());
    EXPECT_TRUE(Control(dialog, u"btn_add_bt")->IsVisible());
    Click(dialog, u"btn_add_bt");  // cancelled: still none
    EXPECT_TRUE(dialog->torrent_path().empty());

    std::vector<uishell::DialogRecord> pickers = uishell::DialogRecords();
    // Cancelled pickers are recorded too: two for the folder, then two for the torrent. No message
    // box has been shown yet, so the indexes below count pickers alone.
    ASSERT_EQ(pickers.size(), 4u);
    EXPECT_EQ(pickers[0].kind, "folder");
    EXPECT_EQ(pickers[0].caption, u"选择文件路径");
    EXPECT_EQ(pickers[2].kind, "openfile");
    EXPECT_EQ(pickers[2].type, static_cast<UINT>(OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST));
    uishell::ClearDialogRecords();

    // OK without a torrent, then without links: told, and the dialog stays.
    Click(dialog, u"btn_ok");
    EXPECT_EQ(MessageBoxes(), std::vector<std::u16string>{u"请选择要下载的种子文件！"});
    Click(dialog, u"opt_url");
    EXPECT_EQ(Page(dialog), 0);
    // Line breaks alone must count as no links, or OK would go on with empty lines.
    dynamic_cast<ui::RichEdit*>(Control(dialog, u"download_url"))->SetText(u"\r\n\r\n");
    Click(dialog, u"btn_ok");
    EXPECT_EQ(MessageBoxes(), std::vector<std::u16string>{u"请先加入下载链接！"});
    // Gives a wrongly scheduled close the time to happen, so the check that the window is still
    // there means something.
    PumpFor(200);
    EXPECT_TRUE(IsWindow(dialog->GetHWND()));
    EXPECT_TRUE(Control(dialog, u"btn_ok")->IsEnabled());
    // Nothing was handed over, so no engine was started.
    EXPECT_EQ(aria2::FindEngineProcess(), 0u);
  });
}

TEST_F(AddDownloadDialog, LinksGoToTheEngineIntoTheChosenFolderWhichTheCompletionUses) {
  world_->AddFile("tool.zip", "zip bytes");
  // The fake installer is a shell script that writes its own path to ran.txt beside itself. The
  // file's place and content thus both tell which folder it was started from.
  world_->AddFile("setup.exe", "#!/bin/sh\necho \"$0\" >> \"$(dirname \"$0\")/ran.txt\"\n");
  world_->Serve();
  fs::create_directories(world_->HostDownloads() + "/chosen");
  Answer("C:\\downloads\\chosen");
  // Without this precondition, an engine left running by an earlier test would satisfy the later
  // check that OK started one.
  ASSERT_EQ(aria2::FindEngineProcess(), 0u);
  RunWithOwner([&](OwnerWindow* owner) {
    CDownloadTaskForm* dialog = Open(owner, os::Utf8ToUtf16(world_->Url("/files/tool.zip")));
    ASSERT_NE(dialog, nullptr);
    Click(dialog, u"btn_change_path");
    auto* links = dynamic_cast<ui::RichEdit*>(Control(dialog, u"download_url"));
    // One link of each kind: the plain one already in the box, a wrapped one with a query, and a
    // magnet. The wrapped one has to be saved as setup.exe, so the query must not end up in the
    // file name.
    links->SetText(links->GetText() + u"\r\n" + Thunder(world_->Url("/files/setup.exe?channel=7")) +
                   u"\r\nmagnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
    // Taken before the click, so that the wait for closing needs only the handle and not the
    // dialog object.
    HWND window = dialog->GetHWND();
    Click(dialog, u"btn_ok");
    EXPECT_TRUE(Closed(window));
    EXPECT_TRUE(owner->IsEnabled());
    EXPECT_TRUE(MessageBoxes().empty());
  });
  // The first link started the engine; nothing was lost.
  EXPECT_NE(aria2::FindEngineProcess(), 0u);
  // Two notices for three links: the two files from the local server complete, and the magnet
  // isn't expected to.
  std::vector<std::string> notices = world_->WaitForNotices(2);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(testsupport::ReadText(world_->HostDownloads() + "/chosen/tool.zip"), "zip bytes");
  ASSERT_TRUE(fs::exists(world_->HostDownloads() + "/chosen/setup.exe"));
  CAria2TaskMgr& engine = CAria2TaskMgr::GetInstance();
  // The test passes the notices on itself, in whatever order the downloads ended. Handling them is
  // what runs the installer and shows the archive.
  for (const std::string& notice : notices)
    EXPECT_EQ(engine.HandleNotice(os::Utf8ToUtf16(notice)), NoticeOutcome::kNotInstalled) << notice;
  // The completion looked in the chosen folder: the installer ran there, the
  // archive was shown there.
  EXPECT_EQ(testsupport::ReadText(world_->HostDownloads() + "/chosen/ran.txt"),
            world_->HostDownloads() + "/chosen/setup.exe\n");
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !Lines(world_->OpenedFile()).empty(); }));
  EXPECT_EQ(Lines(world_->OpenedFile()), std::vector<std::string>{"/select, C:\\downloads\\chosen\\tool.zip"});
}

TEST_F(AddDownloadDialog, LinksTheEngineDidNotTakeStayInTheBoxAndAreNamed) {
  world_->AddFile("a.zip", "a");
  world_->Serve();
  Answer("IDOK");
  RunWithOwner([&](OwnerWindow* owner) {
    CDownloadTaskForm* dialog = Open(owner, os::Utf8ToUtf16(world_->Url("/files/a.zip")));
    ASSERT_NE(dialog, nullptr);
    auto* links = dynamic_cast<ui::RichEdit*>(Control(dialog, u"download_url"));
    // An address that ends in a slash has no last part to take a file name from.
    std::u16string nameless = os::Utf8ToUtf16(world_->Url("/files/"));
    // The decoded text AAZ has three characters, fewer than the four of the AA and ZZ wrapping, so
    // it can't hold an address.
    std::u16string short_thunder = u"thunder://" + os::Utf8ToUtf16(Base64EncodeText("AAZ"));
    links->SetText(u"abc\r\n" + links->GetText() + u"\r\n" + nameless + u"\r\n" + short_thunder);
    Click(dialog, u"btn_ok");
    // The good link stood second of four. It is taken out and the other three keep their order and
    // their original spelling, both in the message and in the box, so the user can correct them
    // there.
    std::u16string refused = u"abc\r\n" + nameless + u"\r\n" + short_thunder;
    EXPECT_EQ(MessageBoxes(), std::vector<std::u16string>{u"以下链接未能添加到下载：\r\n" + refused});
    EXPECT_EQ(links->GetText(), refused);
    PumpFor(200);
    EXPECT_TRUE(IsWindow(dialog->GetHWND()));
    // The dialog is still open, so the main window has to stay blocked.
    EXPECT_FALSE(owner->IsEnabled());
    Screenshot(dialog->GetHWND(), "dialog_links_refused");
  });
  // The good one was handed over.
  EXPECT_EQ(world_->WaitForNotices(1).size(), 1u);
}

TEST_F(AddDownloadDialog, ATorrentMadeByTheTestIsAcceptedAndAnUnreadableOneIsReported) {
  std::string bytes(40000, 'x');
  std::ofstream(world_->HostDownloads() + "/small.torrent", std::ios::binary)
      << testsupport::OneFileTorrent("small.bin", bytes);
  // The message box about the missing file comes before the picker, hence this order of answers.
  Answer("IDOK|C:\\downloads\\small.torrent");
  RunWithOwner([&](OwnerWindow* owner) {
    // Chosen, then gone before OK.
    CDownloadTaskForm* dialog = Open(owner, u"C:\\downloads\\gone.torrent");
    // Opening doesn't look for the file on disk. A missing torrent is found only when OK tries to
    // hand it over.
    ASSERT_NE(dialog, nullptr);
    Click(dialog, u"btn_ok");
    EXPECT_EQ(MessageBoxes(), std::vector<std::u16string>{u"种子文件未能添加到下载，请检查文件后重试。"});
    EXPECT_TRUE(IsWindow(dialog->GetHWND()));

    // The add button is hidden while a torrent is chosen, so the old one has to be removed before
    // another can be picked.
    Click(dialog, u"btn_remove_bt");
    Click(dialog, u"btn_add_bt");
    ASSERT_EQ(dialog->torrent_path(), u"C:\\downloads\\small.torrent");
    HWND window = dialog->GetHWND();
    Click(dialog, u"btn_ok");
    EXPECT_TRUE(Closed(window));
    EXPECT_TRUE(MessageBoxes().empty());
  });
  // The engine has the torrent's download.
  Json::Value params(Json::arrayValue);
  Json::Value reply;
  // aria2.tellActive lists active downloads only, so the torrent must still be running when the
  // test asks.
  ASSERT_TRUE(aria2::Aria2Call("aria2.tellActive", params, 1, reply));
  bool found = false;
  // The test never learns the id aria2 gave the download, so it looks for the name stored inside
  // the torrent.
  for (const Json::Value& download : reply["result"])
    if (download["bittorrent"]["info"]["name"].asString() == "small.bin") found = true;
  EXPECT_TRUE(found) << reply.toStyledString();
}

}  // namespace
}  // namespace dlwintest
