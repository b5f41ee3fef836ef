// Process snapshots from /proc, taken at one moment and walked later.
#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/os/layer_log.h"
#include "platform/os/files.h"
#include "platform/os/last_error.h"
#include "platform/os/process_table.h"
#include "platform/os/processes.h"
#include "platform/os/text.h"

namespace os {
namespace {

struct SnapshotEntry {
  DWORD id;
  DWORD parent;
  DWORD threads;
  std::u16string image_name;
};

class Snapshot : public KernelObject {
 public:
  std::vector<SnapshotEntry> entries;
  std::size_t next = 0;
  std::mutex lock;
};

// The base name of argv[0] ('/' and '\' both separate), else the kernel's
// short name.
std::u16string ImageNameOf(pid_t pid) {
  std::string cmdline;
  std::string base = "/proc/" + std::to_string(pid);
  if (ReadWholeHostFile(base + "/cmdline", cmdline) && !cmdline.empty() && cmdline[0] != '\0') {
    std::string first = cmdline.substr(0, cmdline.find('\0'));
    auto slash = first.find_last_of("/\\");
    if (slash != std::string::npos) first = first.substr(slash + 1);
    if (!first.empty()) return Utf8ToUtf16(first);
  }
  std::string comm;
  if (ReadWholeHostFile(base + "/comm", comm)) {
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return Utf8ToUtf16(comm);
  }
  return {};
}

DWORD ThreadCount(pid_t pid) {
  std::string status;
  if (!ReadWholeHostFile("/proc/" + std::to_string(pid) + "/status", status)) return 1;
  auto at = status.find("\nThreads:");
  return at == std::string::npos ? 1 : static_cast<DWORD>(std::atol(status.c_str() + at + 9));
}

bool Fill(HANDLE handle, LPPROCESSENTRY32W entry, bool first) {
  auto snapshot = ObjectAs<Snapshot>(handle);
  if (!snapshot || !entry) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  std::lock_guard<std::mutex> guard(snapshot->lock);
  if (first) snapshot->next = 0;
  if (snapshot->next >= snapshot->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return false;
  }
  const SnapshotEntry& e = snapshot->entries[snapshot->next++];
  DWORD size = entry->dwSize;
  std::memset(entry, 0, sizeof(*entry));
  entry->dwSize = size;
  entry->cntUsage = 0;
  entry->th32ProcessID = e.id;
  entry->cntThreads = e.threads;
  entry->th32ParentProcessID = e.parent;
  entry->pcPriClassBase = 8;
  std::size_t n = std::min<std::size_t>(e.image_name.size(), MAX_PATH - 1);
  std::copy_n(e.image_name.begin(), n, entry->szExeFile);
  entry->szExeFile[n] = 0;
  return true;
}

}  // namespace
}  // namespace os

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if (!(flags & TH32CS_SNAPPROCESS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto snapshot = std::make_shared<os::Snapshot>();
  DIR* dir = opendir("/proc");
  if (!dir) {
    os::layer_log::Error("processes: cannot list /proc: {}", std::strerror(errno));
    SetLastError(os::WinErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  std::vector<pid_t> ids;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long id = std::strtol(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0') ids.push_back(static_cast<pid_t>(id));
  }
  closedir(dir);
  std::sort(ids.begin(), ids.end());
  for (pid_t pid : ids) {
    os::ProcStat stat;
    if (!os::ReadProcStat(pid, stat)) continue;  // ended meanwhile
    // An ended process that only waits to be reaped is gone for the program;
    // one that a handle still holds is listed, as on Windows.
    if (stat.state == 'Z' && !os::HasOpenHandle(pid)) continue;
    os::SnapshotEntry e;
    e.id = static_cast<DWORD>(pid);
    e.parent = static_cast<DWORD>(os::ReportedParent(pid, stat.parent, stat.group, stat.start_time));
    e.threads = os::ThreadCount(pid);
    e.image_name = os::RecordedImageName(pid, stat.start_time);
    if (e.image_name.empty()) e.image_name = os::ImageNameOf(pid);
    snapshot->entries.push_back(std::move(e));
  }
  return os::NewHandle(snapshot);
}

BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return os::Fill(snapshot, entry, true); }
BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) { return os::Fill(snapshot, entry, false); }
