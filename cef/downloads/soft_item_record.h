// One catalogue program or download task, as the download lists hold it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/PvJsonEx.h"

// The state of a task (the lists' entries and the progress JSON's "state").
enum DownloadTaskState {
  kTaskIdle = 0,         // cancelled, not installed, or restored from the list file
  kTaskDownloading = 1,
  kTaskDownloaded = 2,   // the install step runs
  kTaskInstalled = 3,
  kTaskListed = 4,       // added, before its thread reports
  kTaskFailed = 6,
};

struct SoftItemRecord {
  std::u16string file_name;     // "filename": the package's name in the download folder
  std::u16string download_url;  // "downurl"
  std::u16string logo_url;      // "filelogo"
  std::u16string name;          // "softname"
  std::u16string param;         // "param": installer parameters
  std::u16string task_json;     // the whole task JSON the task was started with
  int source = 0;               // report source number (the download-engine client's)
  int softid = 0;
  int state = kTaskIdle;
  int progress = 0;             // percent, 0 to 100
  std::u16string speed;         // as last reported
  std::u16string sub_logo_url;  // "sublogo" (search and hot-word rows)
  PvJsonEx::Handle reg_keys;    // the task's "reg" array (the download-engine client's)
  // The task that owns a running entry (0: none); its reports are matched by
  // it, so a deleted task's late reports cannot change a newer entry of the
  // same program.
  std::uint64_t task_serial = 0;
  // The downloaded file's full path, known once the download is complete;
  // deleting a finished entry deletes this file.
  std::u16string file_path;
};

using SoftItemRecordList = std::vector<SoftItemRecord>;
