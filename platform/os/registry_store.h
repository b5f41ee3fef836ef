// The registry's database: keys and values in SQLite, shared by processes.
//
// Keys form a tree of rows (id, parent, name as created, folded name, last-write
// time); each hive's root is a fixed row. The folded name is the name's
// upper-case UTF-16 in big-endian bytes, so that the database's plain byte
// order is Windows' subkey order and one index serves lookup and enumeration.
// Values are rows (key, name, folded name, type, bytes) whose row id keeps
// their creation order.
//
// The database runs in WAL mode with a busy timeout: readers never wait for
// the writer of another process, and every change is one IMMEDIATE
// transaction, so writers queue instead of failing. Nothing here builds SQL
// from names; every name and value is a bound parameter.
//
// Reads outside a write share one read transaction, kept open from call to
// call for as long as the WAL index shows no commit by anyone (checked at the
// start of every read, without a lock or a system call); the first read after
// a commit starts a new one, so every call sees what was committed before it
// began. Within one such snapshot, key lookups are remembered and listing
// subkeys by index continues from the previous name. A snapshot left unused
// for a moment is ended by a thread of the store, so that an idle process
// never keeps the log from being restarted.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/os/registry_wal_watch.h"
#include "platform/os/win_types.h"

struct sqlite3;
struct sqlite3_stmt;

namespace os::registry_store {

using KeyId = std::int64_t;
inline constexpr KeyId kMachineRoot = 1;  // HKEY_LOCAL_MACHINE
inline constexpr KeyId kUserRoot = 2;     // HKEY_CURRENT_USER
inline constexpr KeyId kUsersRoot = 3;    // HKEY_USERS

struct Value {
  std::u16string name;
  DWORD type = 0;
  std::string data;
};

struct KeyInfo {
  DWORD sub_keys = 0;
  DWORD max_sub_key_chars = 0;
  DWORD values = 0;
  DWORD max_value_name_chars = 0;
  DWORD max_value_bytes = 0;
  ULONGLONG last_write = 0;  // FILETIME ticks
};

// Now as FILETIME ticks (100 ns since 1601, UTC).
ULONGLONG FileTimeNow();
FILETIME ToFileTime(ULONGLONG ticks);

class Store {
 public:
  // The store of the "registry" setting as it stands now, opened on first use
  // and again whenever the setting names another file; null when the database
  // cannot be opened (logged).
  static std::shared_ptr<Store> Current();

  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& path() const { return path_; }
  // Held for every call on the store; a batch holds it from Begin to End.
  std::recursive_mutex& lock() { return lock_; }

  // Transactions nest; the outermost Begin starts an IMMEDIATE transaction
  // and the outermost End commits it (or rolls it back).
  LSTATUS Begin();
  LSTATUS End(bool commit);

  bool KeyExists(KeyId id);
  LSTATUS Child(KeyId parent, std::u16string_view name, KeyId& child);
  LSTATUS CreateChild(KeyId parent, std::u16string_view name, KeyId& child, bool& created);
  // A value's type and bytes (its stored name is not read).
  LSTATUS GetValue(KeyId key, std::u16string_view name, DWORD& type, std::string& data);
  LSTATUS SetValue(KeyId key, std::u16string_view name, DWORD type, std::string_view data);
  LSTATUS DeleteValue(KeyId key, std::u16string_view name);
  LSTATUS SubKeyAt(KeyId key, DWORD index, std::u16string& name, ULONGLONG& last_write);
  LSTATUS ValueAt(KeyId key, DWORD index, Value& value);
  // The counts and lengths only when `counts`; the last-write time always.
  LSTATUS Info(KeyId key, KeyInfo& info, bool counts = true);
  bool HasSubKeys(KeyId key);
  // Deletes a key without subkeys.
  LSTATUS DeleteKey(KeyId key);
  // Deletes every value and subkey below `key`, and the key too when asked.
  LSTATUS DeleteTree(KeyId key, bool and_key);

 private:
  explicit Store(std::string path) : path_(std::move(path)) {}
  bool Open();
  bool CreateSchema();
  bool UseWal();
  sqlite3_stmt* Prepare(const char* sql);
  LSTATUS Fail(const char* what, int rc);
  LSTATUS Exec(const char* sql);
  // Ends an operation's own transaction; the operation's status, else the commit's.
  LSTATUS Finish(LSTATUS status);
  LSTATUS TouchKey(KeyId key, ULONGLONG now);
  // A stepped query's status: success on a row, `none` at the end of the rows
  // (ERROR_KEY_DELETED when the key itself is gone), else the logged failure.
  LSTATUS RowStatus(int rc, KeyId key, const char* what, LSTATUS none);
  // At the start of every read: keeps the snapshot while nobody has
  // committed, else starts a new one (or, while the WAL index cannot be
  // read whole, lets each statement read on its own).
  void Reading();
  bool InSnapshot() const { return snapshot_ && depth_ == 0; }
  // KeyExists within a call that has already begun reading.
  bool Exists(KeyId id);
  void EndSnapshot();
  void ReleaseWhenIdle();

  std::string path_;
  sqlite3* db_ = nullptr;
  std::recursive_mutex lock_;
  int depth_ = 0;
  bool failed_in_batch_ = false;
  // Prepared statements by their SQL text (not its address: a text built at
  // run time may reuse a buffer that held other SQL).
  std::map<std::string, sqlite3_stmt*, std::less<>> statements_;

  WalWatch wal_;
  bool snapshot_ = false;  // our read transaction is open
  WalWatch::Header seen_{};  // the WAL index when it began
  // What the snapshot has shown, forgotten when it ends: keys found by
  // (parent id, folded name), keys known to exist, each listed key's last
  // index and name or value row (so that the next index continues after
  // it), and the
  // value read last (a size query and the read that follows it cost one).
  std::unordered_map<std::string, KeyId> children_;
  std::unordered_set<KeyId> existing_;
  struct Cursor {
    DWORD index = 0;
    std::string fold;
  };
  std::unordered_map<KeyId, Cursor> cursors_;
  struct ValueCursor {
    DWORD index = 0;
    std::int64_t row = 0;
  };
  std::unordered_map<KeyId, ValueCursor> value_cursors_;
  struct LastValue {
    KeyId key = 0;
    std::string fold;
    DWORD type = 0;
    std::string data;
  };
  std::optional<LastValue> last_value_;
  std::atomic<std::uint64_t> reads_{0};  // reads outside writes, for the releaser

  std::thread releaser_;
  std::mutex release_lock_;
  std::condition_variable release_wake_;
  bool holding_ = false;  // under release_lock_: a snapshot is open
  bool stopping_ = false;

  friend struct StoreTestAccess;
};

}  // namespace os::registry_store
