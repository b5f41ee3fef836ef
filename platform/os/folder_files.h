// A file of a folder opened without following a link at its name: only a
// regular file with one name is taken, never a symbolic link, a folder, a
// device or pipe, or a second hard link to a file elsewhere. For a folder
// others may write into (the download folder): a name planted there cannot
// redirect what the program writes, reuses or runs to a file outside it.
// The folder itself is reached as the path names it (its own links are the
// user's choice); only the last element is opened this way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace os {

enum class FolderFileStatus {
  kOpened,   // a regular file with one name
  kMissing,  // nothing of that name (or the folder is missing)
  kRefused,  // a link, a folder or any other file that is no plain one
  kFailed,   // read-only, or the system refused (errno tells)
};

// A file found or made under a name, held open (without any right to read
// or write it) so that no other file can take its identity while it is
// held: a later look tells whether the name still stands for this file.
class HeldFile {
 public:
  HeldFile() = default;
  ~HeldFile();
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return fd_ >= 0; }
  // True while `windows_path` stands for this file, looked at without
  // following a link there.
  bool IsAt(std::u16string_view windows_path) const;
  // Removes the name when it stands for this file; true when it did.
  bool RemoveAt(std::u16string_view windows_path) const;
  void Release();

 private:
  friend struct HeldFileAccess;
  int fd_ = -1;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// Opens the file `windows_path` names for writing in binary mode, creating it
// when missing and truncating it (when it has content) only after the
// checks. When kOpened, `*file` gets the stream (close-on-exec) and `*held`
// the file.
FolderFileStatus OpenFolderFileForWriting(std::u16string_view windows_path, FILE** file, HeldFile* held);

// Looks at the file `windows_path` names without following a link there:
// kOpened, with its size and the file held, for a regular file with one name.
FolderFileStatus InspectFolderFile(std::u16string_view windows_path, std::uint64_t* size, HeldFile* held);

}  // namespace os
