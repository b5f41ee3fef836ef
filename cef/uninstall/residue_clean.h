// Deleting a residue row's leftovers.
#pragma once

#include <vector>

#include "cef/uninstall/uninstall_records.h"

class CUninstallRavuZuz;

// Deletes the items' paths in order. Each path is checked again just before
// it goes: it must still lie inside its item's folder, be reached without
// following any link, and a folder must not be one that is never deleted
// (protected_folders.h). A path that is gone or refused passes over the rest
// of its item; the following items are still worked on. Returns how many
// paths were deleted.
int CleanLeftovers(const std::vector<ResidueItem>& items);

// Posts the clean of a residue row to the task thread: CleanLeftovers, then
// CheckCleaned, then the result.
bool PostResidueCleanTask(CUninstallRavuZuz& manager, int task_thread_id, const UninstallSoftRecord& record);
