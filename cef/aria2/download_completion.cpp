// The engine's completion notice: the engine is asked what it finished, and
// only a complete task's own file, inside the task's folder, is run or shown.
#include "cef/aria2/aria2_task_mgr.h"
#include "cef/aria2/engine_report.h"
#include "cef/aria2/engine_rpc.h"
#include "foundation/handover.h"
#include "foundation/jsoncppRead.h"
#include "foundation/path_utils.h"
#include "foundation/process_runner.h"
#include "foundation/serverApi.h"
#include "platform/log/log.h"
#include "platform/os/debug_output.h"
#include "platform/os/files.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/os/processes.h"
#include "platform/os/shell_execute.h"
#include "platform/os/text.h"

namespace {

constexpr char kMetadataMark[] = "[METADATA]";

// `path` lies below `folder` (both Windows paths) and climbs out nowhere.
bool InsideFolder(const std::u16string& path, std::u16string folder) {
  folder = os::NormalizeSeparators(folder);
  if (folder.empty()) return false;
  if (folder.back() != u'\\') folder += u'\\';
  std::u16string normal = os::NormalizeSeparators(path);
  if (normal.size() <= folder.size() || !os::EqualsNoCase(normal.substr(0, folder.size()), folder)) return false;
  std::u16string rest = u"\\" + normal.substr(folder.size()) + u"\\";
  return rest.find(u"\\..\\") == std::u16string::npos;
}

// A complete download, or a torrent whose pieces are all in and which now
// seeds (the engine reports it active until its seeding ends).
bool Finished(const Json::Value& status) {
  std::string state = JsoncppString(status, "status");
  return state == "complete" || (state == "active" && JsoncppString(status, "seeder") == "true");
}

// The first file of the engine's status that has a path, as a Windows path.
std::u16string WrittenFile(const Json::Value& status) {
  for (const Json::Value& file : status["files"]) {
    std::string path = JsoncppString(file, "path");
    if (!path.empty() && path.rfind(kMetadataMark, 0) != 0) return os::WindowsPath(path);
  }
  return {};
}

// The task the engine's task `gid` follows (its "following"), or empty.
std::string FollowedTask(const std::string& gid) {
  Json::Value params(Json::arrayValue);
  params.append(gid);
  params.append(Json::Value(Json::arrayValue));
  params[1].append("following");
  Json::Value reply;
  if (!aria2::Aria2Call("aria2.tellStatus", params, "following", reply)) return {};
  return JsoncppString(reply["result"], "following");
}

}  // namespace

void CAria2TaskMgr::Report(const Json::Value& task, int down_status, int install_status, const std::string& msg) {
  CServerApi::Get().ReportLog(7, 0, aria2::BuildReport(task, down_status, install_status, msg), false);
}

bool CAria2TaskMgr::ReportJudged(const Json::Value& task) {
  bool installed = aria2::RegKeysExist(task["reg"]);
  Report(task, 0, installed ? 1 : 2, installed ? "install_success" : "install_fail");
  return installed;
}

bool CAria2TaskMgr::InstallExe(const Json::Value& task, const std::u16string& path, const std::u16string& parameter) {
  if (!os::PathExists(path)) {
    OutputDebugStringA((os::Utf16ToUtf8(path) + "   file_not_exists ").c_str());
    Report(task, 0, 2, "task_pack_file_not_exists");
    return false;
  }
  if (RunProcess(path, parameter, 180000)) return true;
  std::string msg = "install error " + std::to_string(GetLastError());
  OutputDebugStringA(msg.c_str());
  Report(task, 0, 2, msg);
  return false;
}

void CAria2TaskMgr::OnDownloadComplete() {
  std::u16string notice = TakeHandOverText(kGidSharedMemory);
  aria2::NoticeOutcome outcome = HandleNotice(notice);
  logkit::Info("download engine: notice \"{}\" handled ({})", os::Utf16ToUtf8(notice), static_cast<int>(outcome));
}

aria2::NoticeOutcome CAria2TaskMgr::HandleNotice(std::u16string_view notice) {
  using aria2::NoticeOutcome;
  std::string gid = os::Utf16ToUtf8(notice.substr(0, 16));
  std::string mapped = gid.empty() ? std::string() : TaskOf(gid);
  if (mapped.empty() && !gid.empty()) {
    // The engine runs its hooks side by side, so the notice of a follow-up
    // may come before the one of the task it follows: that one is handled
    // first, which maps this one.
    std::string parent = FollowedTask(gid);
    if (!parent.empty() && !TaskOf(parent).empty() &&
        HandleNotice(os::Utf8ToUtf16(parent)) == NoticeOutcome::kFollowed)
      mapped = TaskOf(gid);
  }
  Json::Value task;
  if (mapped.empty() || !ReadJsoncpp(mapped, task) || !task.isObject()) return NoticeOutcome::kIgnored;

  // What the engine says, not what the notice says: a notice is only a hint.
  Json::Value params(Json::arrayValue);
  params.append(gid);
  Json::Value keys(Json::arrayValue);
  for (const char* key : {"status", "seeder", "files", "followedBy", "completedLength", "totalLength"})
    keys.append(key);
  params.append(keys);
  Json::Value reply;
  if (!aria2::Aria2Call("aria2.tellStatus", params, "notice", reply) || !reply["result"].isObject()) {
    logkit::Warn("download engine: no status for task {}", gid);
    return NoticeOutcome::kNotComplete;
  }
  const Json::Value& status = reply["result"];
  NoteState(gid, status);
  if (!Finished(status)) {
    logkit::Warn("download engine: task {} is {}, not complete", gid, JsoncppString(status, "status"));
    return NoticeOutcome::kNotComplete;
  }
  Report(task, 1, 0, "download_success");

  // A magnet link's metadata download, or a torrent file fetched from a
  // link, is followed by the real download; nothing of it is run or shown,
  // but it is judged and reported like any task.
  bool followed_by = status["followedBy"].isArray() && !status["followedBy"].empty();
  if (followed_by || JsoncppString(task, "filename").rfind(kMetadataMark, 0) == 0) {
    if (!FollowMetadata(gid)) return NoticeOutcome::kNotComplete;
    UnmapGid(gid);
    ReportJudged(task);
    return NoticeOutcome::kFollowed;
  }

  std::u16string folder = os::Utf8ToUtf16(JsoncppString(task, "downloadpath"));
  std::u16string file = WrittenFile(status);
  if (file.empty() || !InsideFolder(file, folder)) {
    logkit::Warn("download engine: task {} wrote {}, outside {}; not run", gid, os::Utf16ToUtf8(file),
                 os::Utf16ToUtf8(folder));
    UnmapGid(gid);
    return NoticeOutcome::kOutsideFolder;
  }
  std::u16string kind = os::Downcase(GetFileExt(file));
  if (kind == u"exe") {
    InstallExe(task, file, os::Utf8ToUtf16(JsoncppString(task, "param")));
  } else if (kind == u"msi") {
    ShellExecuteW(nullptr, u"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  } else {
    ShowInExplorer(file);
  }
  bool installed = ReportJudged(task);
  UnmapGid(gid);
  return installed ? NoticeOutcome::kInstalled : NoticeOutcome::kNotInstalled;
}
