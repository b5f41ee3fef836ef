// The main window's exit when downloads run, and the detail panel's hand-off
// to the registry editor, on the real window and kit.
#include <gtest/gtest.h>

#include <string>

#include "cef/common/window_messages.h"
#include "cef/downloads/download_task_mgr.h"
#include "platform/os/registry.h"
#include "platform/ui/shell/dialog_answers.h"
#include "platform/ui/shell/win_shell.h"
#include "tests/cef/main_window/main_window_fixture.h"
#include "tests/support/free_port.h"

using testsupport::MainWindow;
using testsupport::RunMainWindowTest;

namespace {

// Regedit keeps the key it last showed in the LastKey value here and opens at it on its next
// start, so writing that value chooses where it opens.
constexpr char16_t kRegeditApplet[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit";

// Gives "(none)" when the key or the value is missing, and also when the value does not fit the
// buffer of 512 characters. The size that comes back is in bytes and normally counts the
// terminator, hence the division and the cut at the first null character.
std::u16string LastKey() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRegeditApplet, 0, KEY_READ, &key) != ERROR_SUCCESS) return u"(none)";
  std::u16string value(512, u'\0');
  DWORD bytes = static_cast<DWORD>(value.size() * sizeof(char16_t));
  LSTATUS status = RegQueryValueExW(key, u"LastKey", nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()), &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return u"(none)";
  value.resize(bytes / sizeof(char16_t));
  return value.substr(0, value.find(u'\0'));
}

// The fatal assertion needs a void function and leaves only this helper, not the test that called
// it.
void SetLastKey(const std::u16string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRegeditApplet, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // REG_SZ data has to include its terminator: "unchanged" is 9 characters, so (9 + 1) * 2 = 20
  // bytes are written.
  RegSetValueExW(key, u"LastKey", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

// The view flag selects the 32-bit or the 64-bit side of the registry on 64-bit Windows; 0 leaves
// the default, which is enough under HKEY_CURRENT_USER.
void MakeKey(HKEY root, const std::u16string& path, REGSAM view) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace

TEST(MainWindowClose, AnExitWhileDownloadsRunDeletesThemOnlyWhenTheUserAgrees) {
  RunMainWindowTest([&] {
    CDownLoadTaskMgr& downloads = CDownLoadTaskMgr::GetInstance();
    // Refusing first: the window and the task are left as they were.
    for (bool agree : {false, true}) {
      SCOPED_TRACE(agree);
      // Each pass needs a window of its own, because agreeing destroys it.
      MainWindow window(u"");
      // The address refuses connections, so the task cannot finish by itself and is still pending
      // when the exit is asked for.
      ASSERT_TRUE(downloads.ListTask(
          os::Utf8ToUtf16(R"({"softid":4242,"filename":"slow.exe","softname":"慢速程序","downurl":")" +
                          testsupport::RefusedOrigin() + R"(/slow.exe"})")));
      uishell::ClearDialogRecords();
      // The answer is set before the exit is sent, so the question is answered without a user. It
      // is cleared again before the first assertion that could leave the test early.
      os::OverrideSetting("dialog_answers", agree ? "IDYES" : "IDNO");
      // The tray menu's and the close prompt's exit.
      window->Dispatch(UM_CLOSE_CHOICE, 1, 0);
      os::OverrideSetting("dialog_answers", std::nullopt);
      std::vector<uishell::DialogRecord> asked = uishell::DialogRecords();
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].caption, u"提示");
      EXPECT_EQ(asked[0].text, u"有下载任务待完成，退出后无法继续下载！");
      EXPECT_EQ(asked[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
      EXPECT_EQ(downloads.CopyRunningList().empty(), agree);
      EXPECT_EQ(::IsWindow(window.hwnd()) != FALSE, !agree);
      // The task manager outlives the window; without this the refused pass would leave its task
      // to the next one.
      downloads.DeleteTask(4242);
    }
  });
}

TEST(MainWindowClose, TheRegistryEditorIsHandedTheKeyUnderTheRootTheRowNames) {
  RunMainWindowTest([&] {
    // A row names this key without its view, but a 64-bit registry editor shows it under
    // WOW6432Node, so the handed path must have that part inserted. The native key below must pass
    // through as it is.
    MakeKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ClicksTest\\Only32", KEY_WOW64_32KEY);
    MakeKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ClicksTest\\Native", KEY_WOW64_64KEY);
    MakeKey(HKEY_CURRENT_USER, u"Software\\ClicksTest\\User", 0);
    const struct {
      const char16_t* row_key;
      const char16_t* shown;
    } kCases[] = {
        {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ClicksTest\\Native", u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ClicksTest\\Native"},
        {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ClicksTest\\Only32",
         u"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\ClicksTest\\Only32"},
        {u"HKEY_CURRENT_USER\\Software\\ClicksTest\\User", u"HKEY_CURRENT_USER\\Software\\ClicksTest\\User"},
        // A key that is not there, and a root rows never name: nothing is handed over.
        {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ClicksTest\\Missing", u"unchanged"},
        {u"HKEY_CLASSES_ROOT\\ClicksTest", u"unchanged"},
    };
    MainWindow window(u"");
    ui::Control* open_reg = window->FindControl(u"tip_open_reg");
    ASSERT_NE(open_reg, nullptr);
    for (const auto& c : kCases) {
      SCOPED_TRACE(os::Utf16ToUtf8(c.row_key));
      // Written again for each row, so that a row that hands nothing over is not mistaken for one
      // that repeats the previous result.
      SetLastKey(u"unchanged");
      // The button takes the key from its data id, which stands in here for choosing a row in the
      // detail panel.
      open_reg->SetDataID(c.row_key);
      open_reg->SendEvent(ui::kEventClick);
      EXPECT_EQ(LastKey(), c.shown);
    }
  });
}
