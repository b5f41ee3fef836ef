// The user's update ignore list: programs whose update the user does not
// want offered, for one catalogue version or for every version. Kept in
// memory for the run and stored in "data\ravuzuz\userignorelist.dat" under
// the program folder: once the stored list has been loaded, every change is
// written off the caller's thread (the newest list at most every 200 ms, so
// a page that changes it in a loop costs no disk time per call), and the
// exit writes it in full.
//
// Every operation takes the list's own lock and calls nothing outside the
// class while holding it; the scanner's lock may be held by the caller.
#pragma once

#include <mutex>
#include <string>

#include "foundation/coalesced_file_writer.h"
#include <string_view>
#include <vector>

struct IgnoreEntry {
  std::u16string softid;   // decimal text, as the page or the file gave it
  std::u16string version;  // the ignored catalogue version
  int allver = 0;          // 1: every version is ignored
};

class CIgnoreUpdateConfig {
 public:
  static CIgnoreUpdateConfig* GetInstance();
  virtual ~CIgnoreUpdateConfig() = default;

  // The file's path: the program folder + "data\ravuzuz\userignorelist.dat".
  void FilePath();
  // Reads the stored list. Entries set before the load stand; the file's
  // entries for other programs join them (one entry per softid).
  void Load();
  // Writes the list (an empty list as an empty file), waiting for the write,
  // and empties it; returns 1. Later changes are not stored (the run is ending).
  int Save();

  // False for an empty softid, or an empty version with allver 0. Else the
  // program's entry is set (made when missing; a version that differs only
  // in letter case is kept as it was) and the list's write asked for.
  bool SetIgnore(const std::u16string& softid, const std::u16string& version, int allver);
  // Removes the program's entry, when there is one, and asks for the write.
  void RemoveIgnore(const std::u16string& softid);
  // {"softList":[{"allver":…,"softid":"…","version":"…"},…]}; empty text for
  // an empty list.
  void ToJson(std::u16string& json);
  // Adds an entry at the end (or updates the program's entry).
  void Append(const std::u16string& softid, const std::u16string& version, int allver);

  // The update test: the user ignores this catalogue version of the program.
  bool IsIgnored(const std::u16string& softid, std::u16string_view catalogue_version);

  std::vector<IgnoreEntry> Entries();
  // Back to the state at creation, with no writer thread running (tests).
  void ResetForTesting();
  const std::u16string& file_path() const { return file_path_; }

 private:
  CIgnoreUpdateConfig();
  // Under the lock: the program's entry, else nullptr.
  IgnoreEntry* FindLocked(const std::u16string& softid);
  // The writer thread: stores the list as it is now, once the stored one has
  // been loaded.
  void StoreIfLoaded();
  std::u16string SerializeLocked() const;

  std::mutex lock_;
  std::u16string file_path_;
  std::vector<IgnoreEntry> entries_;
  bool loaded_ = false;
  bool changed_before_load_ = false;
  CoalescedFileWriter writer_;
};
