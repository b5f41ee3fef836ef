#include "cef/peripheral/download_folder.h"

#include "foundation/path_utils.h"
#include "platform/log/log.h"
#include "platform/os/path_library.h"
#include "platform/os/shell_folders.h"
#include "platform/os/system_info.h"
#include "platform/os/text.h"

std::u16string DefaultDownloadFolder() {
  char16_t buffer[MAX_PATH + 1] = {};
  if (!SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_LOCAL_APPDATA, TRUE)) {
    logkit::Error("settings: the local application-data folder is unknown");
    return std::u16string();
  }
  if (!PathAppendW(buffer, u"ravuzuz\\download\\")) return std::u16string();
  std::u16string folder(buffer);
  if (!CreateDirectoryTree(folder)) logkit::Warn("settings: cannot create {}", os::Utf16ToUtf8(folder));
  return folder;
}

std::u16string StoredFormOfPickedFolder(std::u16string picked) {
  if (!picked.empty() && picked.back() != u'\\') picked += u'\\';
  return picked;
}

std::optional<std::uint64_t> FreeBytesOfFolder(const std::u16string& folder) {
  ULARGE_INTEGER free_to_caller{}, total{}, total_free{};
  if (folder.empty() || !GetDiskFreeSpaceExW(folder.c_str(), &free_to_caller, &total, &total_free))
    return std::nullopt;
  return free_to_caller.QuadPart;
}
