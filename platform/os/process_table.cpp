#include "platform/os/process_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/layer_log.h"
#include "platform/os/files.h"
#include "platform/os/processes.h"

namespace os {
namespace {

constexpr int kWatchPeriodMs = 250;

struct Started {
  unsigned long long start_time;
  std::u16string image_name;
  std::string token;  // the value of kStartTokenVariable its environment got
};
struct FirstSeen {
  unsigned long long start_time;
  pid_t parent;
};

// Process-wide records; never destroyed, since handles may close at exit.
struct Table {
  std::recursive_mutex lock;
  std::map<pid_t, std::weak_ptr<Process>> live;  // one object per open process
  std::set<pid_t> own_unreaped;                  // our children whose handles are closed
  std::set<pid_t> groups;                        // process groups we started
  std::map<pid_t, Started> started;
  std::map<pid_t, FirstSeen> first_seen;
  std::set<pid_t> adopted;  // orphans known by their start token, ours to reap
  int wake_fd = -1;
};

Table& Records() {
  static auto* table = new Table;
  return *table;
}

void Wake() {
  int fd = Records().wake_fd;
  if (fd < 0) return;
  uint64_t one = 1;
  [[maybe_unused]] auto written = write(fd, &one, sizeof(one));
}

bool IsNumber(const char* text) {
  if (!*text) return false;
  for (; *text; ++text)
    if (*text < '0' || *text > '9') return false;
  return true;
}

std::vector<pid_t> AllProcessIds() {
  std::vector<pid_t> ids;
  DIR* dir = opendir("/proc");
  if (!dir) return ids;
  while (dirent* entry = readdir(dir))
    if (IsNumber(entry->d_name)) ids.push_back(static_cast<pid_t>(std::atol(entry->d_name)));
  closedir(dir);
  return ids;
}

// Our children, of every thread (an adopted orphan is the child of whichever
// thread adopted it).
std::vector<pid_t> OwnChildren() {
  std::vector<pid_t> children;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return children;
  while (dirent* entry = readdir(dir)) {
    if (!IsNumber(entry->d_name)) continue;
    std::string text;
    if (!ReadWholeHostFile(std::string("/proc/self/task/") + entry->d_name + "/children", text)) continue;
    const char* p = text.c_str();
    while (*p) {
      char* end = nullptr;
      long id = std::strtol(p, &end, 10);
      if (end == p) break;
      children.push_back(static_cast<pid_t>(id));
      p = end;
    }
  }
  closedir(dir);
  return children;
}

bool IsHeld(Table& table, pid_t pid) {
  auto it = table.live.find(pid);
  return it != table.live.end() && !it->second.expired();
}

void ReapZombies() {
  auto& table = Records();
  for (pid_t child : OwnChildren()) {
    ProcStat stat;
    if (!ReadProcStat(child, stat) || stat.state != 'Z') continue;
    std::lock_guard<std::recursive_mutex> guard(table.lock);
    if (IsHeld(table, child)) continue;
    bool ours = table.own_unreaped.count(child) || table.groups.count(stat.group) ||
                table.started.count(child) || table.adopted.count(child);
    // Children that other code in this process started are theirs to reap.
    if (!ours) continue;
    if (waitpid(child, nullptr, WNOHANG) == child) {
      table.own_unreaped.erase(child);
      table.started.erase(child);
      table.first_seen.erase(child);
      table.adopted.erase(child);
    }
  }
}

// The started program whose start token `pid`'s environment carries (the
// token goes down to every descendant that keeps its environment, whatever
// session or group it moves to); 0 when none of ours.
pid_t StarterByToken(Table& table, pid_t pid) {
  std::string environment;
  if (!ReadWholeHostFile("/proc/" + std::to_string(pid) + "/environ", environment)) return 0;
  const std::string prefix = std::string(kStartTokenVariable) + "=";
  for (std::size_t at = 0; at < environment.size();) {
    std::size_t end = environment.find('\0', at);
    if (end == std::string::npos) end = environment.size();
    if (environment.compare(at, prefix.size(), prefix) == 0) {
      std::string token = environment.substr(at + prefix.size(), end - at - prefix.size());
      for (const auto& [started, record] : table.started)
        if (record.token == token) return started;
      return 0;
    }
    at = end + 1;
  }
  return 0;
}

// Notes the parent of every process while parents are alive, so that a
// reparented child still reports the process that made it.
void NoteParents() {
  std::set<pid_t> present;
  for (pid_t pid : AllProcessIds()) {
    ProcStat stat;
    if (!ReadProcStat(pid, stat)) continue;
    present.insert(pid);
    ReportedParent(pid, stat.parent, stat.group, stat.start_time);
  }
  auto& table = Records();
  std::lock_guard<std::recursive_mutex> guard(table.lock);
  for (auto it = table.first_seen.begin(); it != table.first_seen.end();)
    it = present.count(it->first) ? std::next(it) : table.first_seen.erase(it);
}

void WatchLoop() {
  auto& table = Records();
  for (unsigned tick = 0;; ++tick) {
    bool changed = false;
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<Process>> watched;
    fds.push_back({table.wake_fd, POLLIN, 0});
    {
      std::lock_guard<std::recursive_mutex> guard(table.lock);
      for (auto it = table.live.begin(); it != table.live.end();) {
        auto process = it->second.lock();
        if (!process) {
          it = table.live.erase(it);
          continue;
        }
        if (!process->Ended()) {
          fds.push_back({process->pidfd(), POLLIN, 0});
          watched.push_back(std::move(process));
        }
        ++it;
      }
    }
    int ready = poll(fds.data(), fds.size(), kWatchPeriodMs);
    if (ready > 0) {
      if (fds[0].revents) {
        uint64_t count;
        [[maybe_unused]] auto got = read(table.wake_fd, &count, sizeof(count));
        changed = true;
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        watched[i - 1]->MarkEnded();
        changed = true;
      }
    }
    if (!watched.empty()) NoteParents();
    watched.clear();  // may run destructors; outside the lock
    // Orphans that end unseen are found by looking now and then.
    if (changed || tick % 4 == 0) ReapZombies();
  }
}

void StartWatcher() {
  static std::once_flag once;
  std::call_once(once, [] {
    Records().wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::thread(WatchLoop).detach();
  });
}

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

bool ReadProcStat(pid_t pid, ProcStat& stat) {
  std::string text;
  if (!ReadWholeHostFile("/proc/" + std::to_string(pid) + "/stat", text)) return false;
  auto close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::vector<std::string> fields;
  std::size_t i = close + 1;
  while (i < text.size() && fields.size() < 20) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\n') ++i;
    if (i > start) fields.push_back(text.substr(start, i - start));
    if (i < text.size() && text[i] == '\n') break;
  }
  if (fields.size() < 20) return false;
  stat.state = fields[0][0];
  stat.parent = static_cast<pid_t>(std::atol(fields[1].c_str()));
  stat.group = static_cast<pid_t>(std::atol(fields[2].c_str()));
  stat.start_time = std::strtoull(fields[19].c_str(), nullptr, 10);
  return true;
}

Process::~Process() {
  if (pidfd_ >= 0) ::close(pidfd_);
  auto& table = Records();
  {
    std::lock_guard<std::recursive_mutex> guard(table.lock);
    auto it = table.live.find(pid_);
    if (it != table.live.end() && it->second.expired()) table.live.erase(it);
    if (own_child_) table.own_unreaped.insert(pid_);
  }
  Wake();
}

bool Process::Ended() {
  std::lock_guard<std::mutex> guard(WaitLock());
  return ended_;
}

DWORD Process::ExitCode() {
  std::lock_guard<std::mutex> guard(WaitLock());
  return ended_ ? exit_code_ : STILL_ACTIVE;
}

void Process::SetTerminateCode(DWORD code) {
  std::lock_guard<std::mutex> guard(WaitLock());
  if (!ended_) terminate_code_ = code;
}

void Process::MarkEnded() {
  siginfo_t info;
  std::memset(&info, 0, sizeof(info));
  // WNOWAIT: the process stays a zombie, and its id reserved, while handles are open.
  int rc = waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info,
                  WEXITED | WNOHANG | WNOWAIT);
  {
    std::lock_guard<std::mutex> guard(WaitLock());
    if (ended_) return;
    if (rc == 0 && info.si_pid == 0) return;  // not ended after all
    if (rc == 0 && info.si_code == CLD_EXITED)
      exit_code_ = static_cast<DWORD>(info.si_status);
    else if (terminate_code_)
      exit_code_ = *terminate_code_;
    else if (rc == 0)
      exit_code_ = 128u + static_cast<DWORD>(info.si_status);
    else
      exit_code_ = 0;  // not our descendant: the status is its parent's to read
    ended_ = true;
  }
  NotifyWaiters();
}

void BecomeSubreaper() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
      os::layer_log::Warn("processes: cannot become a child subreaper: {}", std::strerror(errno));
  });
}

std::shared_ptr<Process> OpenProcessObject(pid_t pid) {
  if (pid <= 0) return nullptr;
  StartWatcher();
  auto& table = Records();
  std::shared_ptr<Process> process;
  {
    std::lock_guard<std::recursive_mutex> guard(table.lock);
    if (auto it = table.live.find(pid); it != table.live.end()) process = it->second.lock();
    if (!process) {
      int fd = PidfdOpen(pid);
      if (fd < 0) return nullptr;
      fcntl(fd, F_SETFD, FD_CLOEXEC);
      process = std::make_shared<Process>(pid, fd, false);
      table.live[pid] = process;
    }
  }
  Wake();
  return process;
}

std::string NewStartToken() {
  static std::atomic<unsigned long long> count{0};
  return std::to_string(getpid()) + "." + std::to_string(++count);
}

std::shared_ptr<Process> RegisterStartedChild(pid_t pid, int pidfd, const std::u16string& image_name,
                                              const std::string& start_token) {
  StartWatcher();
  ProcStat stat;
  ReadProcStat(pid, stat);
  auto process = std::make_shared<Process>(pid, pidfd, true);
  auto& table = Records();
  {
    std::lock_guard<std::recursive_mutex> guard(table.lock);
    table.live[pid] = process;
    table.groups.insert(pid);
    table.started[pid] = Started{stat.start_time, image_name, start_token};
    table.first_seen[pid] = FirstSeen{stat.start_time, getpid()};
  }
  Wake();
  return process;
}

pid_t ReportedParent(pid_t pid, pid_t real_parent, pid_t group, unsigned long long start_time) {
  auto& table = Records();
  std::lock_guard<std::recursive_mutex> guard(table.lock);
  auto seen = table.first_seen.find(pid);
  if (seen != table.first_seen.end() && seen->second.start_time != start_time) {
    table.first_seen.erase(seen);  // the id now names another process
    seen = table.first_seen.end();
  }
  if (real_parent != getpid()) {
    if (seen == table.first_seen.end()) table.first_seen[pid] = FirstSeen{start_time, real_parent};
    return seen == table.first_seen.end() ? real_parent : seen->second.parent;
  }
  if (seen != table.first_seen.end()) return seen->second.parent;
  // Adopted before we saw its parent: the leader of its group stands in.
  if (table.groups.count(group) && group != pid) return group;
  // In a session or group of its own (setsid): the program whose start it
  // comes from, by the token it inherited.
  if (pid_t starter = StarterByToken(table, pid); starter && starter != pid) {
    table.first_seen[pid] = FirstSeen{start_time, starter};
    table.adopted.insert(pid);
    return starter;
  }
  return real_parent;
}

bool HasOpenHandle(pid_t pid) {
  auto& table = Records();
  std::lock_guard<std::recursive_mutex> guard(table.lock);
  return IsHeld(table, pid);
}

std::u16string RecordedImageName(pid_t pid, unsigned long long start_time) {
  auto& table = Records();
  std::lock_guard<std::recursive_mutex> guard(table.lock);
  auto it = table.started.find(pid);
  if (it == table.started.end() || it->second.start_time != start_time) return {};
  return it->second.image_name;
}

}  // namespace os
