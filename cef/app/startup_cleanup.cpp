/*
 * Sweeps the program folder, two of its data folders and, when there is one, the runtime folder
 * for leftovers of interrupted writes, adding up the removals.
 */
#include "cef/app/startup_cleanup.h"

#include <optional>
#include <string>

#include "platform/log/log.h"
#include "platform/os/files.h"
#include "platform/os/module_file.h"
#include "platform/os/runtime_dir.h"

std::size_t RemoveStaleWriteSiblings() {
  const std::u16string program = os::ProgramFolder();
  std::size_t removed = 0;
  for (const std::u16string& folder : {program, program + u"data\\", program + u"data\\ravuzuz\\"})
    removed += os::RemoveStaleAtomicWriteSiblings(folder);
  // This path is a host path rather than a Windows-style one, hence the separate call.
  if (std::optional<std::string> runtime = os::RuntimeDir())
    removed += os::RemoveStaleAtomicWriteSiblingsInHostFolder(*runtime);
  logkit::Info("entry: {} temporary file(s) of interrupted writes removed", removed);
  return removed;
}
