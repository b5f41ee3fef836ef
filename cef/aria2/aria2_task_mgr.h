// The download engine client: links the user adds (web links, torrent files,
// magnet links) are handed to the engine, and the engine's completion notice
// is handled on MiscThread.
//
// The main window's hub posts OnDownloadComplete to MiscThread on
// UM_HANDOVER_SHARED_MEMORY with wParam 2; the add-download dialog calls
// AddLink (or AddTask with a task JSON of its own).
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <json/json.h>

#include "cef/aria2/engine_session.h"

namespace aria2 {

// What a completion notice found, for the caller's log and the tests.
enum class NoticeOutcome {
  kIgnored,        // not a notice, or a gid this run did not add
  kNotComplete,    // the engine does not report the task as complete
  kFollowed,       // a metadata task; its follow-up task is now mapped
  kOutsideFolder,  // the engine's file is not inside the task's folder
  kInstalled,      // the file was run or shown and judged installed
  kNotInstalled,   // the file was run or shown and judged not installed
};

// The folder downloads go to when none is given: the setting
// "ravuzuz_download_path", else the local application data folder +
// "ravuzuz\download\" (made when missing).
std::u16string DefaultDownloadFolder();

}  // namespace aria2

class CAria2TaskMgr : public aria2::EngineObserver {
 public:
  static CAria2TaskMgr& GetInstance();

  // One link, torrent path or magnet link into `folder` (empty: the default
  // download folder). False when the text is of no kind or the engine did
  // not take it.
  bool AddLink(std::u16string_view link, std::u16string_view folder);
  // A task JSON ("softid", "filename", "softname", "downurl", optional
  // "downloadpath", "param", "reg", "filelogo", "nSource"). True when the
  // engine accepted the download and its gid is mapped. Starts the engine
  // when none runs and waits (bounded) until it answers.
  bool AddTask(std::u16string_view task_json);
  static bool CheckTask(const Json::Value& task);

  // An engine's tasks and its end: the tasks it held are logged and
  // reported as failed downloads with their last known state.
  void OnEngineEnded(unsigned serial) override;
  void OnEngineRunning(unsigned serial) override;

  // Sends the default download folder to the engine as its global folder.
  bool SetGlobalDir();
  std::u16string EngineFolder();

  // Reads the "GidSharedMemory" block and handles the notice in it.
  void OnDownloadComplete();
  // Handles one notice text ("<gid> <file count> [...]").
  aria2::NoticeOutcome HandleNotice(std::u16string_view notice);

  // Maps the task the engine reports as following the metadata task `gid`
  // (its "followedBy"); true when one was mapped.
  bool FollowMetadata(const std::string& gid);

  // The mapped task JSON of a gid (empty when not mapped).
  std::string TaskOf(const std::string& gid);
  // What the engine last said of a mapped task: "<status> <done>/<total>"
  // bytes (empty when not mapped).
  std::string StateOf(const std::string& gid);

 private:
  struct MappedTask {
    std::string json;
    unsigned engine = 0;  // the serial of the engine that holds it
    std::string state;
  };

  CAria2TaskMgr();
  void MapGid(const std::string& gid, const Json::Value& task, unsigned engine);
  void UnmapGid(const std::string& gid);
  void NoteState(const std::string& gid, const Json::Value& status);
  void Report(const Json::Value& task, int down_status, int install_status, const std::string& msg);
  // The install judge of a handled task by its "reg" keys, reported; true
  // when installed.
  bool ReportJudged(const Json::Value& task);
  bool InstallExe(const Json::Value& task, const std::u16string& path, const std::u16string& parameter);

  std::mutex lock_;  // guards the map and the engine folder
  std::map<std::string, MappedTask> gids_;
  std::u16string engine_folder_;
};

// Engine softids: 1, 2, 3... in every run, never reused.
int NextEngineSoftId();
