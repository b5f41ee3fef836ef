// Answers for message boxes, shell dialogs and native menus when no one can
// click. The setting "dialog_answers" (environment ORLENMARK_DIALOG_ANSWERS)
// holds answers separated by '|', used in order, one per dialog: a button
// (IDOK, IDCANCEL, IDYES, IDNO or its number) for message boxes, a Windows
// path or "cancel" for the folder picker and the file-open dialog, a command
// number for menus. While the setting is set no dialog is shown; once its
// answers are used up, dialogs answer as cancelled. Every dialog is recorded
// in the log, in this process's record list and, with the setting
// "dialog_record", as a line in that host file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/os/win_types.h"

namespace uishell {

struct DialogRecord {
  std::string kind;  // "messagebox", "folder", "openfile", "menu"
  std::u16string caption;
  std::u16string text;
  UINT type = 0;
  std::u16string answer;
};

// Whether dialogs are answered from the setting.
bool AnswersAreScripted();
// The next scripted answer; empty once none is left.
std::optional<std::u16string> NextScriptedAnswer();
void RecordDialog(const DialogRecord& record);
std::vector<DialogRecord> DialogRecords();
void ClearDialogRecords();

}  // namespace uishell
