#include "platform/os/registry_store.h"

#include <sqlite3.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/os/layer_log.h"
#include "platform/os/files.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"

namespace os::registry_store {
namespace {

// Long enough for an installer's import to finish while another process waits.
constexpr int kBusyTimeoutMs = 30000;
constexpr int kSchemaVersion = 1;
// A snapshot unused for this long is ended (see ReleaseWhenIdle).
constexpr std::int64_t kSnapshotIdleMs = 50;

// Seconds from 1601-01-01 to 1970-01-01.
constexpr ULONGLONG kUnixEpochInFileTimeSeconds = 11644473600ull;

std::string Fold(std::u16string_view name) {
  std::string bytes(name.size() * 2, '\0');
  for (std::size_t i = 0; i < name.size(); ++i) {
    char16_t c = UpcaseChar(name[i]);
    bytes[2 * i] = static_cast<char>(c >> 8);
    bytes[2 * i + 1] = static_cast<char>(c & 0xFF);
  }
  return bytes;
}

// One use of a cached statement: bindings in, rows out, reset at the end.
class Use {
 public:
  explicit Use(sqlite3_stmt* statement) : s_(statement) {}
  ~Use() {
    if (s_) {
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

  explicit operator bool() const { return s_ != nullptr; }
  Use& Int(int index, std::int64_t value) {
    sqlite3_bind_int64(s_, index, value);
    return *this;
  }
  // SQLITE_STATIC only for bytes that outlive this use.
  Use& Blob(int index, std::string_view bytes, sqlite3_destructor_type keep = SQLITE_TRANSIENT) {
    if (bytes.empty())
      sqlite3_bind_zeroblob(s_, index, 0);
    else
      sqlite3_bind_blob(s_, index, bytes.data(), static_cast<int>(bytes.size()), keep);
    return *this;
  }
  Use& Text(int index, std::u16string_view text) {
    std::string utf8 = Utf16ToUtf8(text);
    sqlite3_bind_text(s_, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    return *this;
  }
  int Step() { return sqlite3_step(s_); }

  std::int64_t ColumnInt(int column) { return sqlite3_column_int64(s_, column); }
  std::string ColumnBlob(int column) {
    const void* data = sqlite3_column_blob(s_, column);
    int size = sqlite3_column_bytes(s_, column);
    return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                : std::string();
  }
  std::u16string ColumnText(int column) {
    const unsigned char* text = sqlite3_column_text(s_, column);
    int size = sqlite3_column_bytes(s_, column);
    return text ? Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(text),
                                               static_cast<std::size_t>(size)))
                : std::u16string();
  }

 private:
  sqlite3_stmt* s_;
};

// The current row of "SELECT name, type, data FROM vals ...".
void ReadValueRow(Use& use, Value& value) {
  value.name = use.ColumnText(0);
  value.type = static_cast<DWORD>(use.ColumnInt(1));
  value.data = use.ColumnBlob(2);
}

}  // namespace

ULONGLONG FileTimeNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<ULONGLONG>(now.tv_sec) + kUnixEpochInFileTimeSeconds) * 10000000ull +
         static_cast<ULONGLONG>(now.tv_nsec) / 100u;
}

FILETIME ToFileTime(ULONGLONG ticks) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

std::shared_ptr<Store> Store::Current() {
  static std::mutex* guard = new std::mutex;
  static auto* current = new std::shared_ptr<Store>;
  std::string path = RegistryDatabasePath();
  std::lock_guard<std::mutex> hold(*guard);
  if (*current && (*current)->path_ == path) return *current;
  std::shared_ptr<Store> store(new Store(path));
  if (!store->Open()) return nullptr;
  *current = store;
  return store;
}

Store::~Store() {
  if (releaser_.joinable()) {
    {
      std::lock_guard<std::mutex> hold(release_lock_);
      stopping_ = true;
    }
    release_wake_.notify_all();
    releaser_.join();
  }
  if (db_) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    EndSnapshot();
  }
  wal_.Detach();
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  if (db_) sqlite3_close(db_);
}

void Store::Reading() {
  if (depth_ > 0) return;  // inside our own write, which sees itself
  reads_.store(reads_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  WalWatch::Header now;
  bool whole = wal_.Read(now);
  if (snapshot_ && whole && now == seen_) return;
  EndSnapshot();
  // The header is noted before the snapshot is taken (at the first read
  // below): a commit in between only makes the next call start anew.
  if (!whole || Exec("BEGIN") != ERROR_SUCCESS) return;
  snapshot_ = true;
  seen_ = now;
  {
    std::lock_guard<std::mutex> hold(release_lock_);
    holding_ = true;
  }
  release_wake_.notify_one();
}

void Store::EndSnapshot() {
  children_.clear();
  existing_.clear();
  cursors_.clear();
  value_cursors_.clear();
  last_value_.reset();
  if (!snapshot_) return;
  snapshot_ = false;
  if (Exec("COMMIT") != ERROR_SUCCESS && !sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
  std::lock_guard<std::mutex> hold(release_lock_);
  holding_ = false;
}

void Store::ReleaseWhenIdle() {
  std::unique_lock<std::mutex> wait(release_lock_);
  while (!stopping_) {
    if (!holding_) {
      release_wake_.wait(wait);
      continue;
    }
    std::uint64_t reads = reads_.load(std::memory_order_relaxed);
    release_wake_.wait_for(wait, std::chrono::milliseconds(kSnapshotIdleMs));
    if (stopping_ || !holding_ || reads_.load(std::memory_order_relaxed) != reads) continue;
    wait.unlock();
    {
      // A call or a batch in progress keeps it for now.
      std::unique_lock<std::recursive_mutex> hold(lock_, std::try_to_lock);
      if (hold.owns_lock() && snapshot_ && depth_ == 0 && reads_.load(std::memory_order_relaxed) == reads)
        EndSnapshot();
    }
    wait.lock();
  }
}

bool Store::Open() {
  std::size_t slash = path_.rfind('/');
  if (slash != std::string::npos && slash > 0 && !CreateHostFolderTree(path_.substr(0, slash))) {
    os::layer_log::Error("registry: cannot create the folder of {}", path_);
    return false;
  }
  int rc = sqlite3_open_v2(path_.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    os::layer_log::Error("registry: cannot open {}: {}", path_, db_ ? sqlite3_errmsg(db_) : "no memory");
    return false;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db_, 1);
  if (!CreateSchema()) return false;
  // Without the WAL index every read is a transaction of its own, as correct
  // and slower.
  if (!wal_.Attach(db_)) os::layer_log::Warn("registry: the WAL index of {} cannot be watched", path_);
  releaser_ = std::thread([this] { ReleaseWhenIdle(); });
  return true;
}

bool Store::CreateSchema() {
  // WAL lets the program enumerate while an installer writes; FULL makes a
  // committed write survive a power cut.
  if (!UseWal()) return false;
  if (Exec("PRAGMA synchronous=FULL") != ERROR_SUCCESS) return false;
  if (Begin() != ERROR_SUCCESS) return false;
  std::int64_t version = 0;
  {
    Use use(Prepare("PRAGMA user_version"));
    if (use && use.Step() == SQLITE_ROW) version = use.ColumnInt(0);
  }
  LSTATUS status = ERROR_SUCCESS;
  if (version == 0) {
    static const char* const kSchema[] = {
        "CREATE TABLE IF NOT EXISTS keys("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " parent INTEGER NOT NULL,"
        " name TEXT NOT NULL,"
        " fold BLOB NOT NULL,"
        " written INTEGER NOT NULL,"
        " UNIQUE(parent, fold))",
        "CREATE TABLE IF NOT EXISTS vals("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " key INTEGER NOT NULL,"
        " name TEXT NOT NULL,"
        " fold BLOB NOT NULL,"
        " type INTEGER NOT NULL,"
        " data BLOB NOT NULL,"
        " UNIQUE(key, fold))",
        "CREATE INDEX IF NOT EXISTS vals_in_order ON vals(key, id)",
        "PRAGMA user_version=1",
    };
    for (const char* sql : kSchema) {
      status = Exec(sql);
      if (status != ERROR_SUCCESS) break;
    }
    struct Root {
      KeyId id;
      const char16_t* name;
    };
    const Root roots[] = {{kMachineRoot, u"HKEY_LOCAL_MACHINE"},
                          {kUserRoot, u"HKEY_CURRENT_USER"},
                          {kUsersRoot, u"HKEY_USERS"}};
    for (const Root& root : roots) {
      if (status != ERROR_SUCCESS) break;
      Use use(Prepare("INSERT OR IGNORE INTO keys(id, parent, name, fold, written) "
                      "VALUES(?1, 0, ?2, ?3, ?4)"));
      use.Int(1, root.id).Text(2, root.name).Blob(3, Fold(root.name));
      use.Int(4, static_cast<std::int64_t>(FileTimeNow()));
      int rc = use.Step();
      if (rc != SQLITE_DONE) status = Fail("create the hives", rc);
    }
    // The keys every Windows installation has.
    struct Standard {
      KeyId root;
      std::vector<std::u16string> path;
    };
    const Standard standard[] = {
        {kMachineRoot, {u"SOFTWARE", u"Classes"}},
        {kMachineRoot, {u"SOFTWARE", u"WOW6432Node"}},
        {kMachineRoot, {u"SYSTEM"}},
        {kUserRoot, {u"Software", u"Classes"}},
    };
    for (const Standard& key : standard) {
      KeyId at = key.root;
      for (const auto& name : key.path) {
        bool created = false;
        if (status == ERROR_SUCCESS) status = CreateChild(at, name, at, created);
      }
    }
  } else if (version > kSchemaVersion) {
    os::layer_log::Error("registry: {} has schema version {}, newer than this program's {}", path_,
                  version, kSchemaVersion);
    status = ERROR_BADDB;
  }
  LSTATUS end = End(status == ERROR_SUCCESS);
  return status == ERROR_SUCCESS && end == ERROR_SUCCESS;
}

bool Store::UseWal() {
  // Switching a new database to WAL needs it to itself, and SQLite answers a
  // competing switch with "busy" without waiting: several processes may open
  // a new registry at once.
  int waited_ms = 0;
  while (true) {
    std::string mode;
    int rc = SQLITE_OK;
    {
      Use use(Prepare("PRAGMA journal_mode=WAL"));
      if (!use) return false;
      rc = use.Step();
      if (rc == SQLITE_ROW) mode = Utf16ToUtf8(use.ColumnText(0));
    }
    if (rc == SQLITE_ROW && mode == "wal") return true;
    if (rc == SQLITE_ROW || (rc & 0xFF) != SQLITE_BUSY || waited_ms >= kBusyTimeoutMs) {
      os::layer_log::Error("registry: cannot put {} in WAL mode: {} ({})", path_, rc == SQLITE_ROW ? mode : sqlite3_errmsg(db_), rc);
      return false;
    }
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    waited_ms += 10;
  }
}

sqlite3_stmt* Store::Prepare(const char* sql) {
  auto it = statements_.find(std::string_view(sql));
  if (it != statements_.end()) return it->second;
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
  if (rc != SQLITE_OK) {
    os::layer_log::Error("registry: cannot prepare \"{}\": {}", sql, sqlite3_errmsg(db_));
    return nullptr;
  }
  statements_[sql] = statement;
  return statement;
}

LSTATUS Store::Fail(const char* what, int rc) {
  os::layer_log::Error("registry: cannot {} in {}: {} ({})", what, path_, sqlite3_errmsg(db_), rc);
  if (depth_ > 0) failed_in_batch_ = true;
  switch (rc & 0xFF) {
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_NOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_READONLY:
    case SQLITE_PERM: return ERROR_ACCESS_DENIED;
    default: return ERROR_REGISTRY_IO_FAILED;
  }
}

LSTATUS Store::Exec(const char* sql) {
  Use use(Prepare(sql));
  if (!use) return ERROR_REGISTRY_IO_FAILED;
  int rc;
  while ((rc = use.Step()) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(sql, rc);
}

LSTATUS Store::Begin() {
  lock_.lock();
  if (depth_ == 0) {
    EndSnapshot();
    failed_in_batch_ = false;
    LSTATUS status = Exec("BEGIN IMMEDIATE");
    if (status != ERROR_SUCCESS) {
      lock_.unlock();
      return status;
    }
  }
  ++depth_;
  return ERROR_SUCCESS;
}

LSTATUS Store::Finish(LSTATUS status) {
  LSTATUS end = End(true);
  return status != ERROR_SUCCESS ? status : end;
}

LSTATUS Store::End(bool commit) {
  LSTATUS status = ERROR_SUCCESS;
  if (!commit && depth_ > 0) failed_in_batch_ = true;
  if (--depth_ == 0) {
    if (failed_in_batch_) {
      Exec("ROLLBACK");
      status = ERROR_REGISTRY_IO_FAILED;
    } else {
      status = Exec("COMMIT");
      if (status != ERROR_SUCCESS) Exec("ROLLBACK");
    }
    failed_in_batch_ = false;
  }
  lock_.unlock();
  return commit ? status : ERROR_SUCCESS;
}

bool Store::KeyExists(KeyId id) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  Reading();
  return Exists(id);
}

bool Store::Exists(KeyId id) {
  if (InSnapshot() && existing_.count(id)) return true;
  Use use(Prepare("SELECT 1 FROM keys WHERE id = ?1"));
  if (!use) return false;
  use.Int(1, id);
  bool exists = use.Step() == SQLITE_ROW;
  if (exists && InSnapshot()) existing_.insert(id);
  return exists;
}

LSTATUS Store::Child(KeyId parent, std::u16string_view name, KeyId& child) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  Reading();
  std::string fold = Fold(name);
  std::string known;
  if (InSnapshot()) {
    known.assign(reinterpret_cast<const char*>(&parent), sizeof parent);
    known += fold;
    auto it = children_.find(known);
    if (it != children_.end()) {
      child = it->second;
      return ERROR_SUCCESS;
    }
  }
  Use use(Prepare("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2"));
  if (!use) return ERROR_REGISTRY_IO_FAILED;
  use.Int(1, parent).Blob(2, fold, SQLITE_STATIC);
  int rc = use.Step();
  if (rc == SQLITE_ROW) {
    child = use.ColumnInt(0);
    if (InSnapshot()) {
      children_.emplace(std::move(known), child);
      existing_.insert(child);
    }
    return ERROR_SUCCESS;
  }
  return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : Fail("look a key up", rc);
}

LSTATUS Store::TouchKey(KeyId key, ULONGLONG now) {
  Use use(Prepare("UPDATE keys SET written = ?2 WHERE id = ?1"));
  if (!use) return ERROR_REGISTRY_IO_FAILED;
  use.Int(1, key).Int(2, static_cast<std::int64_t>(now));
  int rc = use.Step();
  return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail("set a last-write time", rc);
}

LSTATUS Store::CreateChild(KeyId parent, std::u16string_view name, KeyId& child, bool& created) {
  LSTATUS status = Begin();
  if (status != ERROR_SUCCESS) return status;
  created = false;
  status = Child(parent, name, child);
  if (status == ERROR_FILE_NOT_FOUND) {
    if (!Exists(parent)) {
      status = ERROR_KEY_DELETED;
    } else {
      ULONGLONG now = FileTimeNow();
      Use use(Prepare("INSERT INTO keys(parent, name, fold, written) VALUES(?1, ?2, ?3, ?4)"));
      use.Int(1, parent).Text(2, name).Blob(3, Fold(name)).Int(4, static_cast<std::int64_t>(now));
      int rc = use.Step();
      if (rc == SQLITE_DONE) {
        child = sqlite3_last_insert_rowid(db_);
        created = true;
        status = TouchKey(parent, now);
      } else {
        status = Fail("create a key", rc);
      }
    }
  }
  return Finish(status);
}

LSTATUS Store::RowStatus(int rc, KeyId key, const char* what, LSTATUS none) {
  if (rc == SQLITE_ROW) return ERROR_SUCCESS;
  if (rc != SQLITE_DONE) return Fail(what, rc);
  return Exists(key) ? none : ERROR_KEY_DELETED;
}

LSTATUS Store::GetValue(KeyId key, std::u16string_view name, DWORD& type, std::string& data) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  Reading();
  std::string fold = Fold(name);
  if (InSnapshot() && last_value_ && last_value_->key == key && last_value_->fold == fold) {
    type = last_value_->type;
    data = last_value_->data;
    return ERROR_SUCCESS;
  }
  Use use(Prepare("SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2"));
  if (!use) return ERROR_REGISTRY_IO_FAILED;
  use.Int(1, key).Blob(2, fold, SQLITE_STATIC);
  LSTATUS status = RowStatus(use.Step(), key, "read a value", ERROR_FILE_NOT_FOUND);
  if (status == ERROR_SUCCESS) {
    type = static_cast<DWORD>(use.ColumnInt(0));
    data = use.ColumnBlob(1);
    if (InSnapshot()) last_value_ = LastValue{key, std::move(fold), type, data};
  }
  return status;
}

LSTATUS Store::SetValue(KeyId key, std::u16string_view name, DWORD type, std::string_view data) {
  LSTATUS status = Begin();
  if (status != ERROR_SUCCESS) return status;
  if (!Exists(key)) {
    status = ERROR_KEY_DELETED;
  } else {
    // An existing value keeps its place in the creation order and its name.
    Use use(Prepare("INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                    "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data"));
    use.Int(1, key).Text(2, name).Blob(3, Fold(name)).Int(4, type).Blob(5, data);
    int rc = use.Step();
    status = rc == SQLITE_DONE ? TouchKey(key, FileTimeNow()) : Fail("write a value", rc);
  }
  return Finish(status);
}

LSTATUS Store::DeleteValue(KeyId key, std::u16string_view name) {
  LSTATUS status = Begin();
  if (status != ERROR_SUCCESS) return status;
  Use use(Prepare("DELETE FROM vals WHERE key = ?1 AND fold = ?2"));
  use.Int(1, key).Blob(2, Fold(name));
  int rc = use.Step();
  if (rc != SQLITE_DONE)
    status = Fail("delete a value", rc);
  else if (sqlite3_changes(db_) == 0)
    status = Exists(key) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  else
    status = TouchKey(key, FileTimeNow());
  return Finish(status);
}

LSTATUS Store::SubKeyAt(KeyId key, DWORD index, std::u16string& name, ULONGLONG& last_write) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  Reading();
  // In the same snapshot, index i + 1 is the first name after that of i:
  // one step of the index instead of skipping i + 1 rows.
  Cursor* cursor = nullptr;
  if (InSnapshot() && index > 0) {
    auto it = cursors_.find(key);
    if (it != cursors_.end() && it->second.index + 1 == index) cursor = &it->second;
  }
  bool continues = cursor != nullptr;
  Use use(Prepare(continues
                      ? "SELECT name, written, fold FROM keys WHERE parent = ?1 AND fold > ?2 ORDER BY fold LIMIT 1"
                      : "SELECT name, written, fold FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2"));
  if (!use) return ERROR_REGISTRY_IO_FAILED;
  use.Int(1, key);
  if (continues)
    use.Blob(2, cursor->fold);
  else
    use.Int(2, index);
  LSTATUS status = RowStatus(use.Step(), key, "enumerate subkeys", ERROR_NO_MORE_ITEMS);
  if (status == ERROR_SUCCESS) {
    name = use.ColumnText(0);
    last_write = static_cast<ULONGLONG>(use.ColumnInt(1));
    if (InSnapshot()) cursors_[key] = Cursor{index, use.ColumnBlob(2)};
  }
  return status;
}

LSTATUS Store::ValueAt(KeyId key, DWORD index, Value& value) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  Reading();
  // As for subkeys: in the same snapshot index i + 1 follows the row of i.
  auto after = InSnapshot() && index > 0 ? value_cursors_.find(key) : value_cursors_.end();
  bool continues = after != value_cursors_.end() && after->second.index + 1 == index;
  Use use(Prepare(continues ? "SELECT name, type, data, id FROM vals WHERE key = ?1 AND id > ?2 ORDER BY id LIMIT 1"
                            : "SELECT name, type, data, id FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2"));
  if (!use) return ERROR_REGISTRY_IO_FAILED;
  use.Int(1, key).Int(2, continues ? after->second.row : index);
  LSTATUS status = RowStatus(use.Step(), key, "enumerate values", ERROR_NO_MORE_ITEMS);
  if (status == ERROR_SUCCESS) {
    ReadValueRow(use, value);
    if (InSnapshot()) value_cursors_[key] = ValueCursor{index, use.ColumnInt(3)};
  }
  return status;
}

LSTATUS Store::Info(KeyId key, KeyInfo& info, bool counts) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  Reading();
  {
    Use use(Prepare("SELECT written FROM keys WHERE id = ?1"));
    if (!use) return ERROR_REGISTRY_IO_FAILED;
    use.Int(1, key);
    int rc = use.Step();
    if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
    if (rc != SQLITE_ROW) return Fail("read a key", rc);
    info.last_write = static_cast<ULONGLONG>(use.ColumnInt(0));
  }
  if (!counts) return ERROR_SUCCESS;
  {
    // Folded names hold two bytes per UTF-16 unit.
    Use use(Prepare("SELECT count(*), coalesce(max(length(fold)), 0) / 2 FROM keys WHERE parent = ?1"));
    if (!use) return ERROR_REGISTRY_IO_FAILED;
    use.Int(1, key);
    int rc = use.Step();
    if (rc != SQLITE_ROW) return Fail("count subkeys", rc);
    info.sub_keys = static_cast<DWORD>(use.ColumnInt(0));
    info.max_sub_key_chars = static_cast<DWORD>(use.ColumnInt(1));
  }
  Use use(Prepare("SELECT count(*), coalesce(max(length(fold)), 0) / 2, "
                  "coalesce(max(length(data)), 0) FROM vals WHERE key = ?1"));
  if (!use) return ERROR_REGISTRY_IO_FAILED;
  use.Int(1, key);
  int rc = use.Step();
  if (rc != SQLITE_ROW) return Fail("count values", rc);
  info.values = static_cast<DWORD>(use.ColumnInt(0));
  info.max_value_name_chars = static_cast<DWORD>(use.ColumnInt(1));
  info.max_value_bytes = static_cast<DWORD>(use.ColumnInt(2));
  return ERROR_SUCCESS;
}

bool Store::HasSubKeys(KeyId key) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  Reading();
  Use use(Prepare("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1"));
  if (!use) return false;
  use.Int(1, key);
  return use.Step() == SQLITE_ROW;
}

LSTATUS Store::DeleteKey(KeyId key) {
  if (key <= kUsersRoot) return ERROR_ACCESS_DENIED;
  LSTATUS status = Begin();
  if (status != ERROR_SUCCESS) return status;
  if (!Exists(key))
    status = ERROR_KEY_DELETED;
  else if (HasSubKeys(key))
    status = ERROR_ACCESS_DENIED;
  else
    status = DeleteTree(key, true);
  return Finish(status);
}

LSTATUS Store::DeleteTree(KeyId key, bool and_key) {
  if (and_key && key <= kUsersRoot) return ERROR_ACCESS_DENIED;
  LSTATUS status = Begin();
  if (status != ERROR_SUCCESS) return status;
  std::int64_t parent = 0;
  {
    Use use(Prepare("SELECT parent FROM keys WHERE id = ?1"));
    use.Int(1, key);
    int rc = use.Step();
    if (rc == SQLITE_ROW)
      parent = use.ColumnInt(0);
    else
      status = rc == SQLITE_DONE ? ERROR_KEY_DELETED : Fail("read a key", rc);
  }
  static const char* const kDeleteBelow[] = {
      "WITH RECURSIVE below(id) AS (SELECT id FROM keys WHERE parent = ?1 "
      "UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent = below.id) "
      "DELETE FROM vals WHERE key IN below",
      "WITH RECURSIVE below(id) AS (SELECT id FROM keys WHERE parent = ?1 "
      "UNION ALL SELECT keys.id FROM keys JOIN below ON keys.parent = below.id) "
      "DELETE FROM keys WHERE id IN below",
      "DELETE FROM vals WHERE key = ?1",
  };
  for (const char* sql : kDeleteBelow) {
    if (status != ERROR_SUCCESS) break;
    Use use(Prepare(sql));
    use.Int(1, key);
    int rc = use.Step();
    if (rc != SQLITE_DONE) status = Fail("delete a tree", rc);
  }
  ULONGLONG now = FileTimeNow();
  if (status == ERROR_SUCCESS && and_key) {
    Use use(Prepare("DELETE FROM keys WHERE id = ?1"));
    use.Int(1, key);
    int rc = use.Step();
    status = rc == SQLITE_DONE ? TouchKey(parent, now) : Fail("delete a key", rc);
  } else if (status == ERROR_SUCCESS) {
    status = TouchKey(key, now);
  }
  return Finish(status);
}

}  // namespace os::registry_store
