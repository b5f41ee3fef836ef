#include "platform/os/prefix_layout.h"

#include <mutex>
#include <set>
#include <string>

#include "platform/os/layer_log.h"
#include "platform/os/files.h"
#include "platform/os/known_folders.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/os/prefix_stand_ins.h"
#include "platform/os/text.h"
#include "platform/os/user.h"

namespace os {

void EnsurePrefixLayout() {
  // Making the folders maps C: paths again; those calls must not recurse.
  thread_local bool busy = false;
  if (busy) return;
  static auto* lock = new std::mutex;
  static auto* done = new std::set<std::string>;
  std::string key = PrefixDir() + '\n' + Utf16ToUtf8(WindowsUserName());
  std::lock_guard<std::mutex> guard(*lock);
  if (done->count(key)) return;
  busy = true;
  DWORD saved_error = GetLastError();
  for (const auto& folder : PrefixFolders()) {
    if (!CreateFolderTree(folder))
      os::layer_log::Error("prefix: cannot make {} (error {})", Utf16ToUtf8(folder), GetLastError());
  }
  InstallPrefixStandIns();
  SetLastError(saved_error);
  busy = false;
  done->insert(key);
}

}  // namespace os
