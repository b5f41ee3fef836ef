// The installed-software scanner: reads the programs listed under the
// uninstall keys, matches them with the catalogue (GetSoftInfo), finds each
// matched program's main file, counts the programs with a newer catalogue
// version and keeps the result. Every top-level window hears of a finished
// scan through the registered message kSoftScanDoneMessageName.
//
// Scans run on the scanner's worker (Start, RequestScan) or on a caller's
// thread (RescanAndGetFilePath). The lock guards only the result text and the
// update count; the scanner's lock is always taken before the ignore list's.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/installedSoftRecord.h"
#include "foundation/simple_thread.h"
#include "platform/os/win_types.h"

class CInstallRavuZuz : public ISimpleThreatCallback {
 public:
  // The process-wide scanner, made on first use and never destroyed (its
  // worker may still run at exit).
  static CInstallRavuZuz* GetInstance();

  // Starts the worker and asks for the first scan. Called once by the
  // program; a Start after a Stop starts a fresh worker.
  void Start();
  // Ends the worker: a scan under way ends its transfers at once and writes
  // nothing more. Waits up to `wait_ms`; false when the worker was abandoned
  // still running. The program never stops it (its process ends with it);
  // a test world does before its program folder goes.
  bool Stop(DWORD wait_ms);
  // Asks the worker for one more scan; requests during a scan collapse into one.
  void RequestScan();
  // The worker's body: waits for the stop or the scan event.
  DWORD Run(void* argument) override;

  // One full scan on the calling thread.
  void Scan();

  // Appends the programs of one uninstall key (HKEY_LOCAL_MACHINE or
  // HKEY_CURRENT_USER; the 64-bit view when `view64`).
  void ScanUninstallKey(HKEY root, bool view64, InstalledSoftRecordList& list);
  // The three key reads of a scan: HKLM (32-bit view), HKCU and, under
  // WOW64 only, HKLM in the 64-bit view.
  void ReadUninstallKeys(InstalledSoftRecordList& list);

  // A copy of the last good scan result (SoftScanResultJson); empty until a
  // scan of this run has succeeded.
  std::u16string GetScanResult();
  int GetUpdateCount() const { return update_count_.load(); }

  // Under the scanner's lock: counts the updates of the current result,
  // stores the count and, with `build_list`, fills `list` (the
  // update-list rebuild). Returns the count; -1, `list` untouched, while
  // there is no result.
  int RecountUpdates(bool build_list, std::u16string& list);

  // The number of programs of a scan result with a newer catalogue version;
  // with `build_list` the update list text replaces `list` (empty for 0).
  // Text that is empty or does not parse gives 0 and leaves `list` alone.
  static int CountUpdates(const std::u16string& scan_result, bool build_list, std::u16string& list);

  // The "checksoftinstall" answer: every "newData" element gets "installed"
  // 1 or 0, judged on the uninstall keys read afresh. False, text unchanged,
  // for an empty text or one that does not parse.
  bool CheckInstalledByName(std::u16string& json);

  // The main file of an installed catalogue program, from the current result.
  bool GetInstalledFilePath(int softid, std::u16string& path);
  // A scan on the calling thread, then the main file of `softid` in its
  // result; empty when there is none.
  std::u16string RescanAndGetFilePath(int softid);

  // Fills "filePath" of every "softList" entry of a GetSoftInfo reply and
  // reports the programs without a main file to the catalogue.
  void FindMainFiles(std::u16string& reply);

  // The window message id the scan-done broadcast carries.
  static UINT ScanDoneMessage();

  // No result and a count of 0 again (tests).
  void ResetForTesting();

 private:
  CInstallRavuZuz() = default;
  // Replaces the result after a scan (under the lock), counts and broadcasts.
  void Publish(std::u16string result);

  std::mutex lock_;
  HANDLE stop_event_ = nullptr;
  HANDLE scan_event_ = nullptr;
  SimpleThread worker_;
  std::u16string scan_result_;
  std::atomic<int> update_count_{0};
};

// The main file recorded for `softid` in a scan result text: true when the
// result lists the softid (its "filePath" may be empty).
bool FindFilePathInResult(const std::u16string& scan_result, int softid, std::u16string& path);

// Width and height in pixels of a GIF, JPEG, PNG or BMP file (by the path's
// ending), 0 and 0 when they cannot be found.
struct ImageSize {
  int width = 0;
  int height = 0;
};
ImageSize ReadImageSize(std::u16string_view path);
// The text in the ANSI code page.
std::string WideToAnsi(std::u16string_view text);
