#pragma once

#include <string>

// The folder catalogue downloads are saved in, with a trailing '\': the
// setting "ravuzuz_download_path", else the default folder (made when
// missing). Returns true.
bool GetDownloadFolder(std::u16string& folder);

// The default download folder, the local application-data folder's
// "ravuzuz\download\" (not made).
std::u16string DefaultDownloadFolderPath();
