// The user's settings: one ini file beside the program,
// "<program folder>data\settingdata.ini", section "ravuzuz".
#pragma once

#include <string>
#include <string_view>

#include "platform/os/win_types.h"

inline constexpr char16_t kSettingsSection[] = u"ravuzuz";
// Where catalogue downloads are stored (a folder).
inline constexpr char16_t kSettingDownloadPath[] = u"ravuzuz_download_path";
// 1 while the Control Panel entry is installed.
inline constexpr char16_t kSettingInsertControlPanel[] = u"ravuzuz_insert_control_panel";
// The tray icon's switch and the update-notice switch (non-zero: on).
inline constexpr char16_t kSettingNotifyRightMenuInIcon[] = u"ravuzuz_notify_right_menu_in_icon";
inline constexpr char16_t kSettingNotifyNeedUpdate[] = u"ravuzuz_notify_needupdate";

class SettingsFile {
 public:
  // The file's path, fixed on first use (which creates the file when it is
  // missing); empty when it could not be created, so that reads give their
  // defaults and writes fail.
  static std::u16string Path();
  // Uses `path` from now on, creating the file empty (with its folders) when
  // it does not exist. False for no path, or when the creation fails, which
  // leaves the stored path empty.
  static bool SetPath(std::u16string_view path);

  // Writes `value` as unsigned decimal under `key`.
  static BOOL WriteNumber(const char16_t* key, DWORD value);
  // Reads the download folder (up to 260 characters) with the text's current
  // content as the default; always 1.
  static int GetDownloadPath(std::u16string& path);
  // A switch: a missing or empty value is 1, else the value's leading
  // unsigned decimal number (text that is not a number is 0).
  static DWORD ReadSwitch(const char16_t* key);
};

// Creates the file `path` new and empty, with every missing folder above it.
// ERROR_SUCCESS, ERROR_INVALID_PARAMETER for no path or a path without '\',
// else the Windows error of the step that failed (ERROR_FILE_EXISTS when the
// file exists).
DWORD CreateEmptyFileWithFolders(std::u16string_view path);
