#include "browser/program_folder.h"

#include "platform/os/paths.h"
#include "platform/os/settings.h"

namespace browser {

std::u16string ProgramFolder() {
  std::u16string folder = os::WindowsPath(os::Setting("program_dir", os::ExecutableHostDir()));
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';
  return folder;
}

}  // namespace browser
