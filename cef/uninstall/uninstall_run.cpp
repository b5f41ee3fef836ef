/*
 * Turns a record's uninstall command into a program and its parameters, runs it, and hands the
 * manager the verdict on whether the program is gone. StartUninstall splits the command on the
 * calling thread and posts the long wait to the task thread, unless the program file is missing,
 * in which case it checks at once. The verdict comes from the manager's CheckUninstalled, not from
 * the uninstaller's exit. Reporting the outcome as a small JSON text is a separate step that
 * nothing here calls.
 */
#include "cef/uninstall/uninstall_run.h"

#include <string>

#include "cef/common/window_messages.h"
#include "cef/uninstall/uninstall_manager.h"
#include "foundation/serverApi.h"
#include "platform/log/log.h"
#include "platform/os/handles.h"
#include "platform/os/path_library.h"
#include "platform/os/processes.h"
#include "platform/os/settings.h"
#include "platform/os/shell_execute.h"
#include "platform/os/shell_folders.h"
#include "platform/os/command_line.h"
#include "platform/os/text.h"
#include "platform/os/window_calls.h"
#include "platform/ui/base/framework_thread.h"

namespace {

constexpr long long kChildrenWaitDefaultMs = 30LL * 60 * 1000;
constexpr int kUsageEventUninstall = 10;

std::u16string SystemFolder() {
  char16_t buffer[MAX_PATH] = {};
  UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
  return std::u16string(buffer, length);
}

std::string JsonString(const std::string& ansi) {
  std::string out = "\"";
  for (char c : ansi) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the control character
    // test below; the unsigned copy prevents that.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

UninstallCommand SplitUninstallCommand(const UninstallSoftRecord& record) {
  UninstallCommand command;
  std::u16string text;
  for (char16_t c : record.uninstall_command)
    if (c != u'"') text += c;
  if (text.empty()) {
    // A Windows Installer product without a command: its key is named after
    // the product code.
    const std::size_t slash = record.key_path.rfind(u'\\');
    command.program = SystemFolder() + u"\\MsiExec.exe";
    command.parameters =
        os::QuoteArgument(u"/X" + (slash == std::u16string::npos ? std::u16string() : record.key_path.substr(slash + 1)));
    return command;
  }
  const std::size_t dot = text.rfind(u'.');
  if (dot != std::u16string::npos && dot > 0) {
    command.program = text.substr(0, dot + 4);
    if (text.size() > dot + 5) command.parameters = text.substr(dot + 5);
  } else {
    command.program = text;
  }
  if (command.program.find_first_of(u"\\/") == std::u16string::npos)
    command.program = SystemFolder() + u"\\" + command.program;
  return command;
}

std::string BuildUninstallReport(const std::u16string& display_name, int install_status, const std::string& text) {
  return "{\"softName\":" + JsonString(os::Utf16ToAnsi(display_name)) +
         ",\"installStatus\":" + std::to_string(install_status) + ",\"msg\":" + JsonString(text) + "}";
}

void ReportUninstallOutcome(const std::u16string& display_name, bool success, const std::u16string& kind) {
  const std::string text = os::Utf16ToUtf8(kind) + (success ? "_success" : "_error");
  CServerApi::Get().ReportLog(kUsageEventUninstall, 0, BuildUninstallReport(display_name, success ? 1 : 2, text),
                              false);
}

bool RunUninstallerAndWait(const UninstallCommand& command, DWORD pause_ms) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // Without this flag hProcess is not filled in, and there would be nothing to wait on. The handle
  // then belongs to this function, which must close it.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = command.program.c_str();
  info.lpParameters = command.parameters.c_str();
  info.nShow = SW_SHOW;
  // The call can succeed without creating a process, which leaves hProcess null; that counts as
  // not started too.
  if (!ShellExecuteExW(&info) || !info.hProcess) {
    logkit::Error("uninstaller \"{}\" does not start", os::Utf16ToUtf8(command.program));
    return false;
  }
  // The user may take any time in the uninstaller's own window.
  WaitForSingleObject(info.hProcess, INFINITE);
  // What it started stays in its process group; the handle keeps the group's
  // leader known while the rest is checked.
  const long long bound = std::max(0LL, os::SettingNumber("uninstall_children_wait_ms", kChildrenWaitDefaultMs));
  long long waited = 0;
  while (os::ProcessGroupRunning(info.hProcess)) {
    if (waited >= bound) {
      logkit::Warn("uninstaller \"{}\": its processes still run after {} ms; no longer waited for",
                   os::Utf16ToUtf8(command.program), bound);
      break;
    }
    Sleep(pause_ms);
    // Only the sleeps are counted, so the bound is approximate. With a pause of 300 ms the default
    // bound allows 6000 rounds. pause_ms must be above 0, or waited never grows.
    waited += pause_ms;
  }
  CloseHandle(info.hProcess);
  return true;
}

bool StartUninstall(CUninstallRavuZuz& manager, int task_thread_id, const UninstallSoftRecord& record, HWND window) {
  const UninstallCommand command = SplitUninstallCommand(record);
  const int index = record.index;
  const std::u16string name = record.display_name;
  if (!PathFileExistsW(command.program.c_str())) {
    logkit::Warn("uninstaller \"{}\" of \"{}\" is missing", os::Utf16ToUtf8(command.program), os::Utf16ToUtf8(name));
    // Nothing can be run, but the program may already have been removed, so the row still gets a
    // real verdict.
    const bool gone = manager.CheckUninstalled(name);
    manager.FinishRowPosted(index, gone, window);
    return true;
  }
  CUninstallRavuZuz* target = &manager;
  // The command, index and name are copied because the task can run after the caller's record is
  // gone. The manager is held by plain pointer and must outlive the task.
  bool posted = nbase::ThreadManager::PostTask(task_thread_id, [target, command, index, name] {
    // The result is not used: CheckUninstalled decides alone, so an uninstaller that the user
    // cancelled or that never started is judged the same way.
    RunUninstallerAndWait(command);
    const bool gone = target->CheckUninstalled(name);
    target->FinishRow(index, gone);
  });
  if (!posted) logkit::Error("uninstall of \"{}\": the task thread is not there", os::Utf16ToUtf8(name));
  return posted;
}
