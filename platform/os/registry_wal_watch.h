// Tells, without a lock or a system call, whether anyone has committed to a
// WAL-mode SQLite database since a moment noted earlier.
//
// Every commit rewrites the header of the database's WAL index (the shared
// memory every connection maps): its frame count and checksums change, and a
// restarted log changes its salts. The header is kept twice; a writer updates
// the second copy, then the first, so two equal copies are a whole header.
// The layout is SQLite's documented WAL-index format. The watch reads the
// connection's own mapping (through the VFS's shared-memory call), so it opens
// no file of its own and lives exactly as long as the connection's mapping.
#pragma once

#include <array>

struct sqlite3;

namespace os::registry_store {

class WalWatch {
 public:
  using Header = std::array<unsigned char, 48>;

  // Finds the WAL index of `db`'s main database, which must be in WAL mode
  // and have been read once; false when there is none (then Read fails).
  bool Attach(sqlite3* db);
  // Forget the mapping; call before the connection closes.
  void Detach() { index_ = nullptr; }
  // The header as it stands; false while a writer is halfway through it or
  // when nothing is attached.
  bool Read(Header& header) const;

 private:
  const volatile unsigned char* index_ = nullptr;
};

}  // namespace os::registry_store
