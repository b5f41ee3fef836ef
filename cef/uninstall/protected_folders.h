// What a leftover rule may never delete, as this machine has it now.
//
// Never deleted, and neither is any folder above them: the drive roots (the
// prefix, the host's root), the host account's home, the user's profile and
// every profile beside it, the user's known folders (Desktop, Documents,
// Downloads, Pictures, Music, Videos, Favorites, Start Menu, its Programs,
// Startup, Templates, SendTo, Recent) and their public and all-users
// counterparts, the Windows, system, program-files, program-data and
// application-data folders and the temp folders. Real leftovers live inside
// these (%APPDATA%\Vendor, a shortcut on the Desktop), so a rule may delete
// what it names there: a folder strictly inside, or files directly inside
// whose pattern names them.
//
// Never deleted, nor anything inside them: the program's own folder, the
// download folders (configured and default), the runtime folder and the
// registry store's files.
//
// Paths are compared by what they reach (file identities, links resolved),
// so a protected folder is recognised through Z:\, through "..", in another
// spelling or behind a link.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/os/contained_files.h"

class ProtectedFolders {
 public:
  enum class Place {
    kMissing,      // nothing there
    kFree,         // a leftover rule may delete it
    kNamesOnly,    // never deleted; a rule deletes only what it names inside
    kUntouchable,  // never deleted, nor anything inside
  };

  // The folders as the environment, the settings and the program folder
  // name them now.
  static ProtectedFolders OfThisMachine();

  Place PlaceOf(const std::u16string& path) const;

  // True when no folder of the tree below `folder` (links are not entered)
  // is protected: deleting the tree would not walk through one. Adds the
  // bytes of the tree's files to `bytes` when given.
  bool TreeIsFree(const std::u16string& folder, std::uint64_t* bytes = nullptr) const;

  // True when every pattern of the ';'-separated wildcard names something:
  // it holds a character other than '*', '?' and '.'. "*", "*.*" and "?*"
  // match every name and name nothing.
  static bool WildcardNames(const std::u16string& wildcard);

 private:
  void Keep(const std::u16string& windows_path);
  void KeepWithContent(const std::u16string& windows_path);

  std::set<os::FileIdentity> kept_;         // every protected path and every folder above one
  std::set<os::FileIdentity> untouchable_;  // protected with everything inside
  std::set<os::FileIdentity> profiles_;     // the folder holding the users' profiles
};
