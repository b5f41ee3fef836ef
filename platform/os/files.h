// The file primitives the program's data files rely on.
#pragma once

#include <string>
#include <string_view>

namespace os {

// Reads a whole file (Windows path). False when it is missing or unreadable;
// the last error says why. While it reads, it holds the file as an open with
// read access and read sharing would (file_sharing.h).
bool ReadWholeFile(std::u16string_view windows_path, std::string& bytes);
bool ReadWholeHostFile(const std::string& host_path, std::string& bytes);

// Replaces a file's content so that a crash, a kill or a full disk never leaves
// a half-written file in its place: the bytes go to a sibling file, are flushed
// to disk, and the sibling is renamed over the old file. False on failure, with
// the old file untouched. The Windows-path form holds the file as an open
// with write access and read sharing would, so that a second writer at the
// same moment fails with ERROR_SHARING_VIOLATION.
bool WriteFileAtomically(std::u16string_view windows_path, std::string_view bytes);
bool WriteHostFileAtomically(const std::string& host_path, std::string_view bytes);
// The same for a secret (a private key): the sibling is created readable and
// writable by its owner alone, so no other user can read the bytes at any
// moment, and the file keeps that mode whatever the old file's was.
bool WriteHostSecretFileAtomically(const std::string& host_path, std::string_view bytes);

// The sibling of an atomic write is "<name>.tmp-<writer's process id>-<n>"; a
// writer killed before its rename leaves it behind. These remove, in one
// folder, every such sibling whose writing process no longer runs (those of
// running processes may be writes in progress) and return how many went.
std::size_t RemoveStaleAtomicWriteSiblings(std::u16string_view windows_folder);
std::size_t RemoveStaleAtomicWriteSiblingsInHostFolder(const std::string& host_folder);

// Creates one folder (its parent must exist). True when it was made or
// already exists as a folder.
bool CreateFolder(std::u16string_view windows_path);
// Creates a folder and every missing parent.
bool CreateFolderTree(std::u16string_view windows_path);
bool CreateHostFolderTree(const std::string& host_path);

bool PathExists(std::u16string_view windows_path);
bool IsFolder(std::u16string_view windows_path);

}  // namespace os
