// Running a program's uninstaller and reporting the outcome.
#pragma once

#include <string>

#include "cef/uninstall/uninstall_records.h"
#include "platform/os/win_types.h"

class CUninstallRavuZuz;

struct UninstallCommand {
  std::u16string program;
  std::u16string parameters;
};

// Splits an uninstall command at its last '.': the program is the text up to
// three characters after it, the parameters start one character further.
// Quotation marks are removed first; a command without a '.' after its first
// character is all program. A bare program name ("MsiExec.exe") is taken from
// the system folder, never from the current folder. A Windows Installer entry
// without a command (its key named after the product code) becomes
// "MsiExec.exe /X<product code>".
UninstallCommand SplitUninstallCommand(const UninstallSoftRecord& record);

// {"softName":…,"installStatus":1|2,"msg":…} in the system code page.
std::string BuildUninstallReport(const std::u16string& display_name, int install_status, const std::string& text);
// Sends the usage event of an uninstall ("uninstall") or a clean ("clean").
void ReportUninstallOutcome(const std::u16string& display_name, bool success, const std::u16string& kind);

// Starts the uninstall of a program row: a task on the task thread when the
// uninstaller exists, else the outcome is decided at once and posted.
bool StartUninstall(CUninstallRavuZuz& manager, int task_thread_id, const UninstallSoftRecord& record, HWND window);

// Starts the uninstaller and waits for it and for every process it started in
// its process group (checked every `pause_ms`, for at most the setting
// "uninstall_children_wait_ms" after the uninstaller ended). False when it
// could not be started.
bool RunUninstallerAndWait(const UninstallCommand& command, DWORD pause_ms = 300);
