// Times the installed-software scanner's pass over the uninstall entries
// through the registry calls (open the uninstall key, enumerate it, open each
// entry, read its ten values and its last-write time, close it) against
// reading the same rows from the registry's database with SQLite directly, in
// one read transaction. Prints each run, the medians and their ratio.
//   --entries N (1500)   --runs N (9)
#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "platform/os/registry_data.h"
#include "platform/os/settings.h"
#include "platform/os/text.h"
#include "tests/support/prefix.h"

namespace {

constexpr char16_t kUninstall[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Where the scanner's 32-bit view keeps them in the database.
const char* const kStoredPath[] = {"SOFTWARE", "WOW6432Node", "Microsoft", "Windows", "CurrentVersion",
                                   "Uninstall"};
// The values the scanner reads, in its order; three of them are usually absent.
const char16_t* const kRead[] = {u"DisplayName",   u"UninstallString",   u"DisplayVersion", u"InstallLocation",
                                 u"DisplayIcon",   u"ReleaseType",       u"ParentKeyName",  u"SystemComponent",
                                 u"ParentDisplayName", u"WindowsInstaller"};
constexpr REGSAM kAccess = KEY_READ;  // the scanner's access in the 32-bit program

void SetText(HKEY key, const char16_t* name, const std::u16string& text) {
  os::RegWriteValue(key, name, REG_SZ, os::RegStringBytes(text));
}

bool Populate(int entries) {
  os::RegistryBatch batch;
  for (int i = 0; i < entries; ++i) {
    std::u16string path = std::u16string(kUninstall) + u"\\" + os::Utf8ToUtf16(fmt::format("Program{:05}", i));
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      return false;
    std::u16string folder = os::Utf8ToUtf16(fmt::format("C:\\Program Files (x86)\\Program {}", i));
    SetText(key, u"DisplayName", os::Utf8ToUtf16(fmt::format("演示程序 {}", i)));
    SetText(key, u"DisplayVersion", os::Utf8ToUtf16(fmt::format("{}.{}.{}", i % 9, i % 17, i)));
    SetText(key, u"Publisher", u"Demo Soft");
    SetText(key, u"UninstallString", u"\"" + folder + u"\\uninst.exe\"");
    SetText(key, u"InstallLocation", folder);
    SetText(key, u"DisplayIcon", folder + u"\\app.exe,0");
    SetText(key, u"InstallDate", u"20260101");
    os::RegWriteValue(key, u"EstimatedSize", REG_DWORD, os::RegDwordBytes(1024 + i));
    if (i % 4 == 0) os::RegWriteValue(key, u"WindowsInstaller", REG_DWORD, os::RegDwordBytes(1));
    if (i % 10 == 0) os::RegWriteValue(key, u"SystemComponent", REG_DWORD, os::RegDwordBytes(1));
    RegCloseKey(key);
  }
  return batch.Commit() == ERROR_SUCCESS;
}

// The scanner's pass; returns the number of bytes read, so nothing is skipped.
std::size_t RegistryPass() {
  std::size_t bytes_read = 0;
  HKEY uninstall = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstall, 0, kAccess, &uninstall) != ERROR_SUCCESS) return 0;
  for (DWORD index = 0;; ++index) {
    char16_t name[256];
    DWORD chars = 256;
    if (RegEnumKeyExW(uninstall, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (chars == 0) continue;
    std::u16string path = std::u16string(kUninstall) + u"\\" + name;
    HKEY entry = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, kAccess, &entry) != ERROR_SUCCESS) continue;
    for (const char16_t* value : kRead) {
      char16_t buffer[1024];
      DWORD size = sizeof(buffer) - sizeof(char16_t);
      if (RegQueryValueExW(entry, value, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS)
        bytes_read += size;
    }
    FILETIME written{};
    RegQueryInfoKeyW(entry, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     &written);
    bytes_read += written.dwLowDateTime & 1;
    RegCloseKey(entry);
  }
  RegCloseKey(uninstall);
  return bytes_read;
}

// The database's folded form of an ASCII name: upper case, UTF-16 big-endian.
std::string Fold(const std::u16string& name) {
  std::string bytes;
  for (char16_t c : name) {
    char16_t upper = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    bytes += static_cast<char>(upper >> 8);
    bytes += static_cast<char>(upper & 0xFF);
  }
  return bytes;
}

// The same rows read straight from the database: the entries with their
// last-write times in subkey order, then each entry's ten values.
class DirectReader {
 public:
  explicit DirectReader(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_busy_timeout(db_, 30000);
    sqlite3_prepare_v2(db_, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2", -1, &child_, nullptr);
    sqlite3_prepare_v2(db_, "SELECT id, name, written FROM keys WHERE parent = ?1 ORDER BY fold", -1, &list_,
                       nullptr);
    sqlite3_prepare_v2(db_, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2", -1, &value_, nullptr);
    for (const char16_t* value : kRead) folds_.push_back(Fold(value));
  }
  ~DirectReader() {
    for (sqlite3_stmt* statement : {child_, list_, value_}) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }
  bool ok() const { return child_ && list_ && value_; }

  std::size_t Pass() {
    std::size_t bytes_read = 0;
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_int64 at = 1;  // HKEY_LOCAL_MACHINE
    for (const char* name : kStoredPath) {
      std::string fold = Fold(os::Utf8ToUtf16(name));
      sqlite3_bind_int64(child_, 1, at);
      sqlite3_bind_blob(child_, 2, fold.data(), static_cast<int>(fold.size()), SQLITE_STATIC);
      at = sqlite3_step(child_) == SQLITE_ROW ? sqlite3_column_int64(child_, 0) : -1;
      sqlite3_reset(child_);
    }
    sqlite3_bind_int64(list_, 1, at);
    while (sqlite3_step(list_) == SQLITE_ROW) {
      sqlite3_int64 entry = sqlite3_column_int64(list_, 0);
      std::u16string name = os::Utf8ToUtf16(reinterpret_cast<const char*>(sqlite3_column_text(list_, 1)));
      if (name.empty()) continue;
      bytes_read += sqlite3_column_int64(list_, 2) & 1;
      for (const std::string& fold : folds_) {
        sqlite3_bind_int64(value_, 1, entry);
        sqlite3_bind_blob(value_, 2, fold.data(), static_cast<int>(fold.size()), SQLITE_STATIC);
        if (sqlite3_step(value_) == SQLITE_ROW) {
          char16_t buffer[1024];
          int size = std::min<int>(sqlite3_column_bytes(value_, 1), sizeof(buffer));
          std::memcpy(buffer, sqlite3_column_blob(value_, 1), static_cast<std::size_t>(size));
          bytes_read += static_cast<std::size_t>(size);
        }
        sqlite3_reset(value_);
      }
    }
    sqlite3_reset(list_);
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    return bytes_read;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* child_ = nullptr;
  sqlite3_stmt* list_ = nullptr;
  sqlite3_stmt* value_ = nullptr;
  std::vector<std::string> folds_;
};

template <typename Pass>
double Milliseconds(Pass pass, std::size_t& bytes_read) {
  auto start = std::chrono::steady_clock::now();
  bytes_read = pass();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int entries = 1500, runs = 9;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--entries") == 0) entries = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
  }
  testsupport::TempPrefix prefix;
  if (!Populate(entries)) {
    std::fprintf(stderr, "cannot fill the registry\n");
    return 1;
  }
  DirectReader direct(os::RegistryDatabasePath());
  if (!direct.ok()) {
    std::fprintf(stderr, "cannot read the registry's database\n");
    return 1;
  }
  std::vector<double> through_registry, through_sqlite;
  for (int run = 0; run < runs; ++run) {
    std::size_t registry_bytes = 0, sqlite_bytes = 0;
    through_registry.push_back(Milliseconds(RegistryPass, registry_bytes));
    through_sqlite.push_back(Milliseconds([&] { return direct.Pass(); }, sqlite_bytes));
    std::printf("run %d: registry calls %.2f ms, SQLite directly %.2f ms (%zu and %zu bytes)\n", run + 1,
                through_registry.back(), through_sqlite.back(), registry_bytes, sqlite_bytes);
  }
  double registry = Median(through_registry), sqlite = Median(through_sqlite);
  std::printf("%d entries, median of %d runs: registry calls %.2f ms, SQLite directly %.2f ms, ratio %.2f\n",
              entries, runs, registry, sqlite, registry / sqlite);
  return 0;
}
