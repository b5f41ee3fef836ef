/*
 * Holds the ignored updates in memory and mirrors them to a JSON file. FilePath has to run before
 * Load, which merges the stored entries into those already set. SetIgnore and RemoveIgnore change
 * the list under lock_ and then notify writer_, whose callback StoreIfLoaded takes a snapshot
 * under the lock and writes it after letting go. Until loaded_ is set nothing is written, and
 * changed_before_load_ remembers that a write is still owed.
 */
#include "cef/installed/ignore_update_config.h"

#include <unordered_set>

#include "cef/installed/json_read.h"
#include "foundation/PvJsonEx.h"
#include "foundation/path_utils.h"
#include "foundation/unreadable_file.h"
#include "platform/log/log.h"
#include "platform/os/file_checks.h"
#include "platform/os/files.h"
#include "platform/os/text.h"

namespace {

// Soft ids are decimal texts; the set, the removal and the update test all
// compare them with this one rule.
bool SameSoftId(const std::u16string& a, const std::u16string& b) { return a == b; }

constexpr std::chrono::milliseconds kWriteSpacing{200};

}  // namespace

// The callback uses the other fields through this; writer_ is declared last in the class, so they
// are all constructed before it.
CIgnoreUpdateConfig::CIgnoreUpdateConfig() : writer_("ignore list", [this] { StoreIfLoaded(); }, kWriteSpacing) {}

CIgnoreUpdateConfig* CIgnoreUpdateConfig::GetInstance() {
  static CIgnoreUpdateConfig* instance = new CIgnoreUpdateConfig();
  return instance;
}

void CIgnoreUpdateConfig::FilePath() {
  std::u16string folder = GetExeDir();
  AppendBackslash(folder);
  std::lock_guard<std::mutex> hold(lock_);
  file_path_ = folder + u"data\\ravuzuz\\userignorelist.dat";
}

// The pointer leads into entries_, so it holds only until the vector changes or the lock is
// released.
IgnoreEntry* CIgnoreUpdateConfig::FindLocked(const std::u16string& softid) {
  for (IgnoreEntry& entry : entries_)
    if (SameSoftId(entry.softid, softid)) return &entry;
  return nullptr;
}

void CIgnoreUpdateConfig::Load() {
  std::u16string path;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Copying the path lets the file be read without the lock. Entries set meanwhile are not lost,
    // since the merge below looks at entries_ only after locking again.
    path = file_path_;
  }
  PvJsonEx::Document document;
  // No file, or an empty one (how an empty list is stored): an empty list.
  const bool stored = !path.empty() && os::PathExists(path) &&
                      !(os::IsRegularFileThroughLinks(path) && os::RegularFileSize(path) == 0);
  PvJsonEx::Value* list = nullptr;
  if (stored) {
    const bool loaded = document.LoadFile(path);
    list = loaded ? installed::MemberOf(document, u"softList") : nullptr;
    if (!list || (list->type() != PvJsonEx::TypeArray && list->type() != PvJsonEx::TypeObject)) {
      // Kept for the user under a name of its own; the next save writes a new file.
      SetAsideUnreadableFile(path, "ignore list", loaded ? "it holds no \"softList\"" : "it does not load as JSON");
      list = nullptr;
    }
  }
  bool store = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Programs already listed: the choices of this run, then the file's.
    std::unordered_set<std::u16string> listed;
    for (const IgnoreEntry& entry : entries_) listed.insert(entry.softid);
    installed::ForEachElement(list, [&](PvJsonEx::Value& element) {
      IgnoreEntry entry{installed::TextOf(element, u"softid"), installed::TextOf(element, u"version"),
                        static_cast<int>(installed::IntegerOf(element, u"allver"))};
      // An entry that ignores nothing is dropped before its softid is recorded. If the file holds
      // "7" with no version and allver 0, then "7" with version "2.0", the second one is still
      // taken.
      if (entry.version.empty() && entry.allver == 0) return;
      // The first entry of a program stands: a choice made in this run
      // before the load, else the file's first.
      if (!listed.insert(entry.softid).second) return;
      entries_.push_back(std::move(entry));
    });
    loaded_ = true;
    // StoreIfLoaded turned down writes asked for before this point, so a change made earlier needs
    // a new request, sent once the lock is free.
    store = changed_before_load_;
  }
  if (store) writer_.Changed();
}

int CIgnoreUpdateConfig::Save() {
  // Flushing comes first, while the entries still exist, and without lock_: StoreIfLoaded takes
  // that same non-recursive mutex, so waiting for it under the lock would deadlock.
  writer_.Flush();
  std::lock_guard<std::mutex> hold(lock_);
  entries_.clear();
  loaded_ = false;  // the emptied list must not overwrite the stored one
  return 1;
}

std::u16string CIgnoreUpdateConfig::SerializeLocked() const {
  if (entries_.empty()) return {};
  PvJsonEx::Document document;
  unsigned index = 0;
  for (const IgnoreEntry& entry : entries_) {
    PvJsonEx::Handle element = document[u"softList"][index++];
    element[u"softid"].SetString(entry.softid);
    element[u"version"].SetString(entry.version);
    element[u"allver"].SetInt(entry.allver);
  }
  return document.Serialize();
}

void CIgnoreUpdateConfig::StoreIfLoaded() {
  std::u16string json, path;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Before the stored list is read, writing would lose it.
    if (!loaded_ || file_path_.empty()) return;
    json = SerializeLocked();
    path = file_path_;
  }
  PvJsonEx::Document document;
  // The empty file has to replace the old one, or the last entry removed would come back at the
  // next load.
  if (json.empty()) {
    CreateDirectoryTree(GetFolderOfPath(path));
    if (!os::WriteFileAtomically(path, {})) logkit::Warn("ignore list: the empty list was not stored");
    return;
  }
  // The text must parse before SaveFile runs, so a failed parse leaves the stored file as it was.
  if (!document.Parse(json) || !document.SaveFile(path)) logkit::Warn("ignore list: the list was not stored");
}

bool CIgnoreUpdateConfig::SetIgnore(const std::u16string& softid, const std::u16string& version, int allver) {
  // "7" with an empty version is accepted with allver 1 and refused with allver 0, the same kind
  // of entry that Load drops.
  if (softid.empty() || (version.empty() && allver == 0)) return false;
  Append(softid, version, allver);
  writer_.Changed();
  return true;
}

// Neither checks its arguments nor asks for a write; SetIgnore does both around it.
void CIgnoreUpdateConfig::Append(const std::u16string& softid, const std::u16string& version, int allver) {
  std::lock_guard<std::mutex> hold(lock_);
  if (IgnoreEntry* entry = FindLocked(softid)) {
    entry->allver = allver;
    if (!os::EqualsNoCase(entry->version, version)) entry->version = version;
  } else {
    entries_.push_back({softid, version, allver});
  }
  if (!loaded_) changed_before_load_ = true;
}

void CIgnoreUpdateConfig::RemoveIgnore(const std::u16string& softid) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (softid.empty() || entries_.empty()) return;
    IgnoreEntry* entry = FindLocked(softid);
    if (!entry) return;
    // The pointer's distance from the start of the array is the index: the third entry gives 2.
    entries_.erase(entries_.begin() + (entry - entries_.data()));
    if (!loaded_) changed_before_load_ = true;
  }
  writer_.Changed();
}

void CIgnoreUpdateConfig::ToJson(std::u16string& json) {
  std::lock_guard<std::mutex> hold(lock_);
  json = SerializeLocked();
}

// An entry with version "2.0" and allver 0 hides only that version, so an update to "2.1" is
// offered again; allver 1 hides both.
bool CIgnoreUpdateConfig::IsIgnored(const std::u16string& softid, std::u16string_view catalogue_version) {
  std::lock_guard<std::mutex> hold(lock_);
  for (const IgnoreEntry& entry : entries_) {
    if (!SameSoftId(entry.softid, softid)) continue;
    if (entry.allver == 1 || os::EqualsNoCase(entry.version, catalogue_version)) return true;
  }
  return false;
}

std::vector<IgnoreEntry> CIgnoreUpdateConfig::Entries() {
  std::lock_guard<std::mutex> hold(lock_);
  return entries_;
}

void CIgnoreUpdateConfig::ResetForTesting() {
  // Stopped before the lock is taken, because a store in progress may need lock_ to finish.
  writer_.Stop();
  std::lock_guard<std::mutex> hold(lock_);
  entries_.clear();
  file_path_.clear();
  loaded_ = false;
  changed_before_load_ = false;
}
