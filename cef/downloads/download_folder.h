#pragma once

#include <string>

// The folder catalogue downloads are saved in, with a trailing '\': the
// setting "ravuzuz_download_path", else the local application-data folder's
// "ravuzuz\download\" (made when missing). Returns true.
bool GetDownloadFolder(std::u16string& folder);
