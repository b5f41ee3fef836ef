#include "cef/uninstall/residue_clean.h"

#include "cef/uninstall/protected_folders.h"
#include "cef/uninstall/uninstall_manager.h"
#include "platform/log/log.h"
#include "platform/os/contained_files.h"
#include "platform/os/text.h"
#include "platform/ui/base/framework_thread.h"

int CleanLeftovers(const std::vector<ResidueItem>& items) {
  int deleted = 0;
  for (const auto& item : items) {
    for (const auto& path : item.paths) {
      if (os::EqualsNoCase(os::NormalizeAbsolutePath(path), os::NormalizeAbsolutePath(item.folder)) &&
          IsProtectedFolderOrAbove(path)) {
        logkit::Warn("leftover \"{}\" is a folder that is never deleted", os::Utf16ToUtf8(path));
        break;
      }
      const auto result = os::DeleteInsideFolder(item.folder, path);
      if (result == os::ContainedDeleteResult::kDeleted || result == os::ContainedDeleteResult::kPartial) {
        ++deleted;
        continue;
      }
      if (result == os::ContainedDeleteResult::kRefused)
        logkit::Warn("leftover \"{}\" refused: outside \"{}\" or reached through a link", os::Utf16ToUtf8(path),
                     os::Utf16ToUtf8(item.folder));
      else if (result == os::ContainedDeleteResult::kFailed)
        logkit::Warn("leftover \"{}\" cannot be deleted", os::Utf16ToUtf8(path));
      break;  // the rest of this item is passed over
    }
  }
  return deleted;
}

bool PostResidueCleanTask(CUninstallRavuZuz& manager, int task_thread_id, const UninstallSoftRecord& record) {
  CUninstallRavuZuz* target = &manager;
  const int index = record.index;
  const std::u16string name = record.display_name;
  const std::vector<ResidueItem> items = record.leftovers;
  bool posted = nbase::ThreadManager::PostTask(task_thread_id, [target, index, name, items] {
    CleanLeftovers(items);
    const bool cleaned = target->CheckCleaned(name);
    target->FinishRow(index, cleaned);
  });
  if (!posted) logkit::Error("clean of \"{}\": the task thread is not there", os::Utf16ToUtf8(name));
  return posted;
}
