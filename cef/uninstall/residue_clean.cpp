/*
 * Deletes the files and folders listed for a leftover row, and runs that work as a posted task.
 * The task first asks whether the program is installed now; only if it is not does it delete,
 * check the outcome and report it to the manager. Deleting reads the protected folders once per
 * call but tests each path just before it goes, because the disk may have changed since the rules
 * were evaluated. A path that is missing, refused or cannot be deleted ends its item, while later
 * items still get their turn.
 */
#include "cef/uninstall/residue_clean.h"

#include <algorithm>

#include "cef/uninstall/protected_folders.h"
#include "cef/uninstall/residue_rules.h"
#include "cef/uninstall/residue_scan.h"
#include "cef/uninstall/uninstall_keys.h"
#include "cef/uninstall/uninstall_manager.h"
#include "platform/log/log.h"
#include "platform/os/contained_files.h"
#include "platform/os/text.h"
#include "platform/ui/base/framework_thread.h"

namespace {

using Place = ProtectedFolders::Place;

std::u16string FolderOf(const std::u16string& normalized) {
  const std::size_t cut = normalized.find_last_of(u'\\');
  // A cut below 3 is the drive's own backslash, which has to stay: "C:\a.txt" cuts at 2 and gives
  // "C:\", while "C:\Temp\a.txt" cuts at 7 and gives "C:\Temp".
  return cut == std::u16string::npos ? std::u16string() : normalized.substr(0, cut < 3 ? 3 : cut);
}

// Why the path may not go now, or nothing when it may. `place` is the
// path's, `folder_place` that of the item's folder.
const char* Refusal(const ResidueItem& item, const std::u16string& normalized, Place place, Place folder_place,
                    const ProtectedFolders& protected_folders) {
  if (place != Place::kFree) return "it is never deleted";
  // The item's folder itself skips this test, as its own place was settled by the line above.
  if (!os::EqualsNoCase(normalized, os::NormalizeAbsolutePath(item.folder)) && folder_place != Place::kFree) {
    // In a protected folder only a file directly inside that the wildcard names.
    if (!os::EqualsNoCase(FolderOf(normalized), os::NormalizeAbsolutePath(item.folder)) ||
        !ProtectedFolders::WildcardNames(item.wildcard) ||
        !MatchAnyWildcard(MatchText(normalized), os::Utf16ToUtf8(item.wildcard)))
      return "the rule does not name it inside a protected folder";
  }
  if (!protected_folders.TreeIsFree(normalized)) return "it holds a protected folder";
  return nullptr;
}

}  // namespace

int CleanLeftovers(const std::vector<ResidueItem>& items, int rule_id) {
  const ProtectedFolders protected_folders = ProtectedFolders::OfThisMachine();
  int deleted = 0;
  for (const auto& item : items) {
    const Place folder_place = protected_folders.PlaceOf(item.folder);
    for (const auto& path : item.paths) {
      // Listed file paths carry '/' separators, while FolderOf looks for backslashes, so the
      // checks work on the normalized form.
      const std::u16string normalized = os::NormalizeAbsolutePath(path);
      const Place place = protected_folders.PlaceOf(normalized);
      if (place == Place::kMissing) break;  // gone (or not to be told apart): the rest of the item is passed over
      if (const char* why = Refusal(item, normalized, place, folder_place, protected_folders)) {
        logkit::Warn("residue rule {}: leftover \"{}\" refused: {}", rule_id, os::Utf16ToUtf8(path), why);
        break;
      }
      const auto result = os::DeleteInsideFolder(item.folder, path);
      // A partial delete counts like a full one. A rule lists its files before their folder, so
      // two files and the folder add 3.
      if (result == os::ContainedDeleteResult::kDeleted || result == os::ContainedDeleteResult::kPartial) {
        ++deleted;
        continue;
      }
      if (result == os::ContainedDeleteResult::kRefused)
        logkit::Warn("residue rule {}: leftover \"{}\" refused: outside \"{}\" or reached through a link", rule_id,
                     os::Utf16ToUtf8(path), os::Utf16ToUtf8(item.folder));
      else if (result == os::ContainedDeleteResult::kFailed)
        logkit::Warn("residue rule {}: leftover \"{}\" cannot be deleted", rule_id, os::Utf16ToUtf8(path));
      break;  // the rest of this item is passed over
    }
  }
  return deleted;
}

bool ResidueProgramInstalledNow(const UninstallSoftRecord& record) {
  // The uninstall keys are listed only when the rule's own check finds nothing. Names must then be
  // equal exactly, case included.
  if (ResidueRuleFindsInstalled(record.residue_soft_id)) return true;
  UninstallSoftList programs;
  ListAllUninstallKeys(nullptr, programs);
  return std::any_of(programs.begin(), programs.end(),
                     [&](const UninstallSoftRecord& program) { return program.display_name == record.display_name; });
}

bool PostResidueCleanTask(CUninstallRavuZuz& manager, int task_thread_id, const UninstallSoftRecord& record) {
  CUninstallRavuZuz* target = &manager;
  // The record is copied because the caller's may be gone when the task runs. The manager is held
  // by plain pointer, so it must outlive the task.
  bool posted = nbase::ThreadManager::PostTask(task_thread_id, [target, record] {
    if (ResidueProgramInstalledNow(record)) {
      logkit::Info("clean of \"{}\": the program is installed again; its leftovers stay",
                   os::Utf16ToUtf8(record.display_name));
      target->DropRow(RowIdentity(record));
      target->FinishRow(record.index, kResidueProgramInstalled);
      return;
    }
    CleanLeftovers(record.leftovers, record.residue_soft_id);
    // The number of deleted paths is not used as the result; CheckCleaned decides what the row
    // reports.
    const bool cleaned = target->CheckCleaned(record.display_name);
    target->FinishRow(record.index, cleaned);
  });
  // No FinishRow follows in this case, so the returned false is how the caller learns of it.
  if (!posted) logkit::Error("clean of \"{}\": the task thread is not there", os::Utf16ToUtf8(record.display_name));
  return posted;
}
