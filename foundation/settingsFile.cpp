/*
 * Locates the settings ini, creates it when missing, and reads and writes single values in it.
 * Reads and writes first ask Path for the file, which settles the default location once unless
 * SetPath has chosen another. The path and its "made" mark are shared under one mutex, held while
 * a path is chosen but not during the profile calls. An empty stored path means there is no usable
 * file.
 */
#include "foundation/settingsFile.h"

#include <fmt/format.h>

#include <mutex>

#include "foundation/path_utils.h"
#include "platform/log/log.h"
#include "platform/os/fileapi.h"
#include "platform/os/file_info.h"
#include "platform/os/file_sharing.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/profile.h"
#include "platform/os/text.h"

namespace {

std::mutex settings_lock;
bool path_made = false;
std::u16string settings_path;

// The caller must hold settings_lock. The old path is cleared first, so a failed creation leaves
// it empty instead of pointing at the former file.
bool StorePath(std::u16string_view path) {
  settings_path.clear();
  std::u16string file(path);
  if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
    DWORD status = CreateEmptyFileWithFolders(file);
    if (status != ERROR_SUCCESS) {
      logkit::Error("settings: cannot create {} ({}); the defaults apply", os::Utf16ToUtf8(file), status);
      return false;
    }
  }
  settings_path = std::move(file);
  return true;
}

// wcstoul's reading of a short text: an optional sign, then decimal digits;
// too large a number is the largest one.
DWORD UnsignedDecimal(std::u16string_view text) {
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
  unsigned long long value = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    value = value * 10 + static_cast<unsigned>(text[at] - u'0');
    // Testing after each digit keeps the 64-bit value from overflowing. It returns before the sign
    // is applied, so "-99999999999" also gives 4294967295.
    if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  DWORD result = static_cast<DWORD>(value);
  // A minus sign wraps around modulo 2^32: "-1" becomes 4294967295.
  return negative ? static_cast<DWORD>(0u - result) : result;
}

}  // namespace

std::u16string SettingsFile::Path() {
  std::lock_guard<std::mutex> guard(settings_lock);
  if (!path_made) {
    // Set before the attempt, so a failed creation is not repeated on each later read or write;
    // only SetPath tries again.
    path_made = true;
    StorePath(GetModuleDir(nullptr) + u"data\\settingdata.ini");
  }
  return settings_path;
}

bool SettingsFile::SetPath(std::u16string_view path) {
  if (path.empty()) return false;
  std::lock_guard<std::mutex> guard(settings_lock);
  // Marks the path as settled even if StorePath fails, so that Path does not fall back to the
  // default file afterwards.
  path_made = true;
  return StorePath(path);
}

BOOL SettingsFile::WriteNumber(const char16_t* key, DWORD value) {
  std::u16string file = Path();
  if (file.empty()) return FALSE;
  std::u16string text = os::Utf8ToUtf16(fmt::format("{}", value));
  BOOL written = WritePrivateProfileStringW(kSettingsSection, key, text.c_str(), file.c_str());
  if (!written)
    logkit::Warn("settings: cannot write {} to {} ({})", os::Utf16ToUtf8(key), os::Utf16ToUtf8(file), GetLastError());
  return written;
}

int SettingsFile::GetDownloadPath(std::u16string& path) {
  std::u16string file = Path();
  if (file.empty()) return 1;
  WCHAR buffer[260] = {};
  // The old content of `path` is the default, so it must stay intact until the call has filled the
  // buffer. The 260 units include the terminator, which leaves room for 259 characters.
  GetPrivateProfileStringW(kSettingsSection, kSettingDownloadPath, path.c_str(), buffer, 260, file.c_str());
  path = buffer;
  return 1;
}

DWORD SettingsFile::ReadSwitch(const char16_t* key) {
  std::u16string file = Path();
  if (file.empty()) return 1;
  WCHAR buffer[11] = {};  // ten characters hold every 32-bit number
  DWORD length = GetPrivateProfileStringW(kSettingsSection, key, u"", buffer, 11, file.c_str());
  // The empty default makes a missing key and an empty value look alike; both count as on. A
  // stored "0" has length 1 and is read as off.
  if (length == 0) return 1;
  return UnsignedDecimal(std::u16string_view(buffer, length));
}

DWORD CreateEmptyFileWithFolders(std::u16string_view path) {
  std::size_t last = path.rfind(u'\\');
  if (path.empty() || last == std::u16string_view::npos) return ERROR_INVALID_PARAMETER;
  std::u16string folder(path.substr(0, last));
  // For "C:\a.ini" the folder part is "C:", which cannot be created and is skipped; for "\a.ini"
  // it is empty and skipped as well.
  bool drive_root = folder.size() == 2 && folder[1] == u':';
  if (!folder.empty() && !drive_root) {
    int made = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_FILE_EXISTS && made != ERROR_ALREADY_EXISTS) {
      logkit::Warn("settings: cannot create the folder {} ({})", os::Utf16ToUtf8(folder), made);
      return static_cast<DWORD>(made);
    }
  }
  std::u16string file(path);
  // CREATE_NEW fails on an existing file instead of emptying it, so settings already stored are
  // not lost.
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Saved before logging, since the calls made there may change the last error.
    DWORD error = GetLastError();
    logkit::Warn("settings: cannot create the file {} ({})", os::Utf16ToUtf8(file), error);
    return error;
  }
  CloseHandle(handle);
  return ERROR_SUCCESS;
}
