/*
 * Adds downloads to the aria2 engine over RPC and remembers which task each returned gid stands
 * for. A link is turned into a task in JSON, checked, sent to the engine and, once a gid comes
 * back, filed in gids_ with the serial of the engine that issued it. That serial lets the manager
 * refresh the tasks of one running engine or fail those of an ended one. It registers as the
 * session's observer when first created. The map is shared between threads and is used under
 * lock_, which is released before engine calls and reports.
 */
#include "cef/aria2/aria2_task_mgr.h"

#include "cef/aria2/engine_process.h"
#include "cef/aria2/engine_rpc.h"
#include "cef/aria2/engine_session.h"
#include <vector>

#include "foundation/base64.h"
#include "foundation/handover.h"
#include "foundation/jsoncppRead.h"
#include "foundation/settingsFile.h"
#include "platform/log/log.h"
#include "platform/os/debug_output.h"
#include "platform/os/files.h"
#include "platform/os/known_folders.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

namespace aria2 {

std::u16string DefaultDownloadFolder() {
  std::u16string folder;
  SettingsFile::GetDownloadPath(folder);
  if (folder.empty()) folder = os::JoinPath(os::LocalAppDataFolder(), u"ravuzuz\\download\\");
  // The fallback has filled an empty setting by now, so back() has a character to read.
  if (folder.back() != u'\\') folder += u'\\';
  os::CreateFolderTree(folder);
  return folder;
}

}  // namespace aria2

namespace {

// Atomic because tasks may be added from several threads. The first id handed out in a run is 1.
std::atomic<int> engine_softids{0};

std::u16string AfterLast(std::u16string_view text, char16_t separator) {
  std::size_t at = text.rfind(separator);
  return std::u16string(at == std::u16string_view::npos ? text : text.substr(at + 1));
}

}  // namespace

int NextEngineSoftId() { return ++engine_softids; }

CAria2TaskMgr& CAria2TaskMgr::GetInstance() {
  static auto* manager = new CAria2TaskMgr;  // the engine's watcher may call it during exit
  return *manager;
}

CAria2TaskMgr::CAria2TaskMgr() { aria2::EngineSession::Get().SetObserver(this); }

bool CAria2TaskMgr::AddLink(std::u16string_view link, std::u16string_view folder) {
  if (link.empty()) return false;
  std::u16string name;
  // The prefix also covers https. A magnet link has no file name yet, so "magnet:?xt=urn:btih:abc"
  // is named "[METADATA]abc" until FollowMetadata learns the real one.
  if (link.substr(0, 4) == u"http")
    name = AfterLast(link, u'/');
  else if (IsTorrentFilePath(link))
    name = AfterLast(link, u'\\');
  else if (link.substr(0, 10) == u"magnet:?xt")
    name = u"[METADATA]" + AfterLast(link, u':');
  else
    return false;
  Json::Value task(Json::objectValue);
  task["softid"] = NextEngineSoftId();
  task["filename"] = os::Utf16ToUtf8(name);
  task["softname"] = os::Utf16ToUtf8(name);
  task["downurl"] = os::Utf16ToUtf8(link);
  task["downloadpath"] = os::Utf16ToUtf8(folder.empty() ? aria2::DefaultDownloadFolder() : std::u16string(folder));
  return AddTask(os::Utf8ToUtf16(WriteJsoncppCompact(task)));
}

// The download folder is not required here, since AddTask fills in the default when it is missing.
bool CAria2TaskMgr::CheckTask(const Json::Value& task) {
  return task.isObject() && !JsoncppString(task, "filename").empty() && !JsoncppString(task, "downurl").empty();
}

std::u16string CAria2TaskMgr::EngineFolder() {
  std::lock_guard<std::mutex> hold(lock_);
  return engine_folder_;
}

bool CAria2TaskMgr::SetGlobalDir() {
  std::u16string folder = aria2::DefaultDownloadFolder();
  {
    // The lock covers only the assignment, so other threads do not wait on it during the engine
    // call. The folder is recorded first and stays recorded even if the engine cannot be told.
    std::lock_guard<std::mutex> hold(lock_);
    engine_folder_ = folder;
  }
  std::optional<std::string> host = os::HostPath(folder);
  if (!host) return false;
  Json::Value options(Json::objectValue);
  options["dir"] = *host;
  Json::Value params(Json::arrayValue);
  params.append(options);
  Json::Value reply;
  return aria2::Aria2Call("aria2.changeGlobalOption", params, "cron", reply) && reply.isMember("result");
}

// Everything that can fail locally, such as the JSON, the folder and the torrent file, is settled
// before an engine is asked for. A false return means that no gid was mapped.
bool CAria2TaskMgr::AddTask(std::u16string_view task_json) {
  Json::Value task;
  if (task_json.empty() || !ReadJsoncpp(os::Utf16ToUtf8(task_json), task) || !CheckTask(task)) return false;
  std::u16string url = os::Utf8ToUtf16(JsoncppString(task, "downurl"));
  std::u16string folder = os::Utf8ToUtf16(JsoncppString(task, "downloadpath"));
  if (folder.empty()) folder = aria2::DefaultDownloadFolder();
  task["downloadpath"] = os::Utf16ToUtf8(folder);
  os::CreateFolderTree(folder);
  std::optional<std::string> host_folder = os::HostPath(folder);
  if (!host_folder) {
    logkit::Warn("download engine: the folder {} names no place", os::Utf16ToUtf8(folder));
    return false;
  }
  Json::Value options(Json::objectValue);
  options["dir"] = *host_folder;
  Json::Value params(Json::arrayValue);
  std::string method;
  if (IsTorrentFilePath(url)) {
    std::u16string path;
    // Quotation marks would otherwise be taken as part of the file name.
    for (char16_t c : url)
      if (c != u'"') path += c;
    std::string bytes;
    if (!os::ReadWholeFile(path, bytes)) {
      logkit::Warn("download engine: the torrent {} cannot be read", os::Utf16ToUtf8(path));
      return false;
    }
    method = "aria2.addTorrent";
    params.append(Base64Encode(bytes));
    // aria2 reads the parameters by position: torrent, web seed addresses, options. The empty list
    // keeps the options in third place.
    params.append(Json::Value(Json::arrayValue));
  } else {
    method = "aria2.addUri";
    Json::Value uris(Json::arrayValue);
    uris.append(os::Utf16ToUtf8(url));
    params.append(uris);
  }
  params.append(options);

  // The call below uses this engine's own port and secret, and MapGid gets its serial, so the gid
  // is filed under the engine that issued it even if another one has started meanwhile.
  std::optional<aria2::ConfirmedEngine> engine = aria2::EngineSession::Get().Engine(true);
  if (!engine) return false;
  SetGlobalDir();  // its outcome does not matter: every task names its folder
  Json::Value reply;
  if (!aria2::RpcCall({engine->record.port, engine->record.secret}, method, params, task["softid"], reply))
    return false;
  OutputDebugStringA(("debugDownRes:" + WriteJsoncppCompact(reply)).c_str());
  // A successful reply carries the gid as a string in "result". An error reply has none, so the
  // gid stays empty and the task is refused.
  std::string gid = reply["result"].isString() ? reply["result"].asString() : std::string();
  if (gid.empty()) {
    logkit::Warn("download engine: {} refused: {}", method, WriteJsoncppCompact(reply["error"]));
    return false;
  }
  MapGid(gid, task, engine->serial);
  OutputDebugStringA(("debugDownRet:" + gid).c_str());
  return true;
}

// A magnet link first downloads only its metadata, and aria2 then starts the real download under a
// new gid. If A is followed by B, this asks A for B, asks B for its name and hash, and maps B as a
// task of its own. The entry for A is left in place.
bool CAria2TaskMgr::FollowMetadata(const std::string& gid) {
  Json::Value params(Json::arrayValue);
  params.append(gid);
  params.append(Json::Value(Json::arrayValue));
  params[1].append("followedBy");
  Json::Value reply;
  // Filled by the call with the serial of the engine that answered, so that the new gid is filed
  // under it.
  unsigned engine = 0;
  if (!aria2::EngineSession::Get().Call("aria2.tellStatus", params, "follow", reply, &engine)) return false;
  const Json::Value& followed = reply["result"]["followedBy"];
  if (!followed.isArray() || followed.empty() || !followed[0].isString()) return false;
  std::string next = followed[0].asString();

  Json::Value next_params(Json::arrayValue);
  next_params.append(next);
  next_params.append(Json::Value(Json::arrayValue));
  next_params[1].append("infoHash");
  next_params[1].append("bittorrent");
  Json::Value next_reply;
  if (!aria2::Aria2Call("aria2.tellStatus", next_params, "follow", next_reply)) return false;
  const Json::Value& status = next_reply["result"];
  std::string hash = JsoncppString(status, "infoHash");
  std::string name = status["bittorrent"]["info"].isObject() ? JsoncppString(status["bittorrent"]["info"], "name")
                                                             : std::string();
  // With neither a name nor a hash the filename stays empty, and CheckTask below stops the
  // mapping.
  if (name.empty()) name = hash;

  Json::Value task(Json::objectValue);
  task["softid"] = NextEngineSoftId();
  task["filename"] = name;
  task["softname"] = name;
  task["downurl"] = hash.empty() ? next : hash;
  Json::Value old;
  // The new task inherits the folder of the old one. If the old gid is no longer mapped, the task
  // is filed without a folder.
  if (ReadJsoncpp(TaskOf(gid), old) && old.isObject()) task["downloadpath"] = old["downloadpath"];
  if (!CheckTask(task)) return false;
  MapGid(next, task, engine);
  OutputDebugStringA((" newGid:" + next + " json:" + WriteJsoncppCompact(task)).c_str());
  return true;
}

// Returns a copy made under the lock, so the caller may use it after the entry has changed or
// gone. An unknown gid gives an empty string.
std::string CAria2TaskMgr::TaskOf(const std::string& gid) {
  std::lock_guard<std::mutex> hold(lock_);
  auto found = gids_.find(gid);
  return found == gids_.end() ? std::string() : found->second.json;
}

std::string CAria2TaskMgr::StateOf(const std::string& gid) {
  std::lock_guard<std::mutex> hold(lock_);
  auto found = gids_.find(gid);
  return found == gids_.end() ? std::string() : found->second.state;
}

void CAria2TaskMgr::MapGid(const std::string& gid, const Json::Value& task, unsigned engine) {
  std::lock_guard<std::mutex> hold(lock_);
  // Mapping a gid again replaces its entry and puts the state back to "waiting".
  gids_[gid] = {WriteJsoncppCompact(task), engine, "waiting"};
}

void CAria2TaskMgr::UnmapGid(const std::string& gid) {
  std::lock_guard<std::mutex> hold(lock_);
  gids_.erase(gid);
}

void CAria2TaskMgr::NoteState(const std::string& gid, const Json::Value& status) {
  std::string state = JsoncppString(status, "status");
  if (state.empty()) return;
  // The state reads like "active 512/2048": the status, then completed and total bytes.
  state += " " + JsoncppString(status, "completedLength") + "/" + JsoncppString(status, "totalLength");
  std::lock_guard<std::mutex> hold(lock_);
  // Looks the gid up instead of indexing the map, so a late reply for an unmapped gid does not
  // create an entry.
  if (auto found = gids_.find(gid); found != gids_.end()) found->second.state = state;
}

void CAria2TaskMgr::OnEngineRunning(unsigned serial) {
  // The gids are copied out first because NoteState takes lock_ itself; holding this non-recursive
  // mutex across the loop below would deadlock.
  std::vector<std::string> held;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& [gid, mapped] : gids_)
      if (mapped.engine == serial) held.push_back(gid);
  }
  for (const std::string& gid : held) {
    Json::Value params(Json::arrayValue);
    params.append(gid);
    params.append(Json::Value(Json::arrayValue));
    for (const char* key : {"status", "completedLength", "totalLength"}) params[1].append(key);
    Json::Value reply;
    // A failed query leaves the last known state as it was.
    if (aria2::Aria2Call("aria2.tellStatus", params, "state", reply)) NoteState(gid, reply["result"]);
  }
}

// The ended engine's tasks are moved out of the map under the lock and reported after it is
// released. A repeated call for the same serial finds nothing and returns early, so a task is not
// failed twice; tasks of other engines stay mapped.
void CAria2TaskMgr::OnEngineEnded(unsigned serial) {
  std::map<std::string, MappedTask> lost;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = gids_.begin(); it != gids_.end();) {
      if (it->second.engine == serial) {
        lost.insert(*it);
        // erase returns the following entry, so the iterator is advanced by hand only when nothing
        // was removed.
        it = gids_.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (lost.empty()) return;
  logkit::Error("download engine: it ended holding {} task(s)", lost.size());
  for (const auto& [gid, mapped] : lost) {
    Json::Value task;
    ReadJsoncpp(mapped.json, task);
    logkit::Error("download engine: task {} ({}) failed with the engine; last known: {}", gid,
                  JsoncppString(task, "softname"), mapped.state);
    // The last known state goes into the report, for example "download_fail engine_ended:active
    // 512/2048".
    Report(task, 2, 0, "download_fail engine_ended:" + mapped.state);
  }
}
