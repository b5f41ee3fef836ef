#include "cef/downloads/download_folder.h"

#include "foundation/path_utils.h"
#include "foundation/settingsFile.h"
#include "platform/os/path_library.h"
#include "platform/os/shell_folders.h"

std::u16string DefaultDownloadFolderPath() {
  char16_t path[MAX_PATH + 32] = {};
  SHGetSpecialFolderPathW(nullptr, path, CSIDL_LOCAL_APPDATA, FALSE);
  PathAppendW(path, u"ravuzuz\\download\\");
  std::u16string folder = path;
  AppendBackslash(folder);
  return folder;
}

bool GetDownloadFolder(std::u16string& folder) {
  std::u16string configured;
  SettingsFile::GetDownloadPath(configured);
  if (!configured.empty()) {
    // File paths are the folder text with the name appended.
    AppendBackslash(configured);
    folder = configured;
    return true;
  }
  folder = DefaultDownloadFolderPath();
  CreateDirectoryTree(folder);
  return true;
}
