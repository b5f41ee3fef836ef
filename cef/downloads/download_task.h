// One catalogue download on a thread of its own: size probe, download with
// retries while the progress goes to the main window, the reports, then the
// install step and its judge.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "cef/downloads/file_sink.h"
#include "foundation/PvJsonEx.h"
#include "foundation/simple_thread.h"
#include "platform/os/win_types.h"

class CDownLoadTaskMgr;

class CDownLoadTask : public CFileDownloadSink, public ISimpleThreatCallback {
 public:
  // Attempts of the size probe and of the download, and the pause after a
  // failed one.
  static constexpr int kAttempts = 3;
  static constexpr DWORD kRetryPauseMs = 1000;
  // The bound of an installer's run (and of MsiExec's).
  static constexpr DWORD kInstallerWaitMs = 180000;

  CDownLoadTask(CDownLoadTaskMgr& manager, std::u16string task_json, HWND notify_window,
                std::u16string download_folder, std::uint64_t task_serial);

  int softid() const { return softid_; }
  std::uint64_t task_serial() const { return task_serial_; }

  // The thread body: the whole task, then the object is destroyed and the
  // manager told (`record` is the thread's record).
  DWORD Run(void* record) override;
  // 1 when the install step ran, else 0.
  int DownloadAndInstall();
  // The transfer's progress; 1 aborts it (the task was deleted).
  int OnProgress(int reserved, double fraction) override;
  // One progress JSON to the notify window; `file_path` only for state 3.
  void PostProgress(int state, int progress, const std::u16string& file_path = {});
  // The install step and its judge (one progress message: 3 or 0).
  void Install(const std::u16string& param, PvJsonEx::Handle reg_keys);
  // Runs the executable package; false when it is missing or cannot start.
  bool InstallExe(const std::u16string& param, PvJsonEx::Handle reg_keys, DWORD& exit_code);
  std::string BuildReport(int down_status, int install_status, std::u16string_view msg) const;

 private:
  void Report(int down_status, int install_status, std::u16string_view msg) const;
  void Fail(std::u16string_view msg);
  bool Removed();
  void StartAttempt();
  std::string LogName() const;  // "softid:<id> 名称：<name>"
  bool RunMsi(DWORD& exit_code);
  // True while the package's name still stands for the file this task wrote
  // (or found complete), looked at without following a link.
  bool PackageIsOurs() const;

  CDownLoadTaskMgr& manager_;
  const std::u16string task_json_;
  const HWND notify_window_;
  const std::uint64_t task_serial_;
  std::u16string file_path_;  // the folder, then the folder and the file name
  PvJsonEx::Document document_;
  int softid_ = 0;
  std::u16string name_;
  std::u16string file_name_;
  int last_percent_ = 0;
  std::uint64_t probed_size_ = 0;
  std::chrono::steady_clock::time_point last_sample_time_;
  double last_sample_fraction_ = 0.0;
  std::uint32_t speed_ = 0;  // bytes per millisecond
  os::HeldFile package_;  // the file the install step may run
};
