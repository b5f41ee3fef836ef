// The uninstall pane's rules that do not need the window: which records a
// filter and a search keep, how rows compare for each sort key, the folder
// the detail panel shows, and where the panel opens.
#pragma once

#include <string>

#include "cef/uninstall/uninstall_records.h"
#include "platform/os/win_types.h"

class UninstallItem;

enum UninstallFilter { kFilterAll = -1, kFilterProblem = 0, kFilterResidue = 1, kFilterRecent = 2, kFilterLarge = 3 };
enum UninstallSortKey { kSortInstallTime = 0, kSortSize = 1, kSortName = 2 };

// The filter and the search (a case-sensitive part of the display name,
// empty: any) keep the record.
bool FilterKeeps(const UninstallSoftRecord& record, int filter, const std::u16string& search);

// -1, 0 or 1: names ascending by code unit; sizes largest first; install
// dates newest first, rows without a date last.
int CompareUninstallRows(const UninstallItem& a, const UninstallItem& b, int key);

// The folder the detail panel shows: the install location, else an unquoted
// uninstall command without "MsiExec.exe" up to its last backslash; empty
// when neither.
std::u16string TipFolder(const UninstallSoftRecord& record);

// The panel's rectangle for a cursor at (x, y) in client pixels: above the
// cursor when it is below the threshold, else below it.
RECT TipRect(int x, int y, int width, int height, int threshold);
