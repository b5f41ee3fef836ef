// Names and texts by which the program's windows and processes find each
// other.
#pragma once

#include "cef/common/window_messages.h"
#include "platform/os/win_types.h"
#include "platform/os/window_calls.h"

inline constexpr char16_t kMainWindowClass[] = u"Orlenmark";
inline constexpr char16_t kMainWindowCaption[] = u"岚柏软件管家";
inline constexpr char16_t kCloseWindowClass[] = u"DiskAllertWnd";
inline constexpr char16_t kDownloadWindowClass[] = u"Download";
inline constexpr char16_t kHotwordWindowClass[] = u"Hotword";
inline constexpr char16_t kSearchListWindowClass[] = u"SearchList";
inline constexpr char16_t kSwiperWindowClass[] = u"SwiperForm";
inline constexpr char16_t kUpdaterWindowClass[] = u"_Fennick_";

inline constexpr int kUiThreadId = 0;
inline constexpr int kMiscThreadId = 1;

inline constexpr char16_t kStartPipe[] = u"\\\\.\\pipe\\OrlenmarkPipe";
inline constexpr char16_t kCrashVersionText[] = u"1.0.0.42811";
inline constexpr char16_t kCrashReporter[] = u"./Morvast.exe Orlenmark.ini";

// UM_SOFT_SCAN_DONE: the message the installed-software scanner broadcasts
// after every scan, the same id in every process of the session. Registered
// at the start of the entry, before anything can broadcast it.
inline UINT SoftScanDoneMessage() {
  static const UINT id = RegisterWindowMessageW(kSoftScanDoneMessageName);
  return id;
}
