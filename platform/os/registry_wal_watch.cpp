#include "platform/os/registry_wal_watch.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace os::registry_store {
namespace {

// SQLite maps its WAL index in regions of this size; the header opens the first.
constexpr int kIndexRegionBytes = 32768;
constexpr std::size_t kIsInitOffset = 12;

// In 8-byte words (the mapping is page-aligned).
void CopyVolatile(const volatile unsigned char* from, unsigned char* to, std::size_t bytes) {
  const volatile std::uint64_t* words = reinterpret_cast<const volatile std::uint64_t*>(from);
  for (std::size_t i = 0; i < bytes / 8; ++i) {
    std::uint64_t word = words[i];
    std::memcpy(to + 8 * i, &word, 8);
  }
}

}  // namespace

bool WalWatch::Attach(sqlite3* db) {
  index_ = nullptr;
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
    return false;
  void volatile* region = nullptr;
  // Without extending: the region exists once the connection has read in WAL mode.
  if (file->pMethods->xShmMap(file, 0, kIndexRegionBytes, 0, &region) != SQLITE_OK || !region) return false;
  index_ = static_cast<const volatile unsigned char*>(region);
  return true;
}

bool WalWatch::Read(Header& header) const {
  if (!index_) return false;
  Header second;
  // The reverse of the writer's order: the first copy, then the second.
  CopyVolatile(index_, header.data(), header.size());
  std::atomic_thread_fence(std::memory_order_acquire);
  CopyVolatile(index_ + header.size(), second.data(), second.size());
  return header[kIsInitOffset] != 0 && header == second;
}

}  // namespace os::registry_store
