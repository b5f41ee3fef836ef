// Deleting a residue row's leftovers.
#pragma once

#include <string>
#include <vector>

#include "cef/uninstall/uninstall_records.h"

class CUninstallRavuZuz;

// Deletes the items' paths in order. Each path is checked again just before
// it goes: it must still be its item's folder or lie inside it, be reached
// without following any link, and be free to delete (protected_folders.h): a
// folder that is or holds a protected one is never deleted, and inside a
// protected folder only files directly in it that the item's wildcard names
// go. A path that is gone or refused passes over the rest of its item (a
// refusal is logged with `rule_id`); the following items are still worked on.
// Returns how many paths were deleted.
int CleanLeftovers(const std::vector<ResidueItem>& items, int rule_id = 0);

// True when the program of a residue row is installed now: its library
// rule's install check finds it, or the uninstall keys list a program of the
// row's name.
bool ResidueProgramInstalledNow(const UninstallSoftRecord& record);

// Posts the clean of a residue row to the task thread. The program's install
// check runs again first: a program installed since the row was listed keeps
// everything, its row leaves the list and the result says so
// (kResidueProgramInstalled). Otherwise CleanLeftovers, then CheckCleaned,
// then the result.
bool PostResidueCleanTask(CUninstallRavuZuz& manager, int task_thread_id, const UninstallSoftRecord& record);
