// Inside the OS layer: the records behind process handles and snapshots.
//
// One watcher thread notices when watched processes end (their pidfds become
// readable), marks their objects signalled, and reaps zombies that belong to
// us: our own children whose last handle was closed, and members of the
// process groups we started (orphans adopted through the child subreaper).
// A process with an open handle is never reaped.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/os/handles.h"

namespace os {

class Process : public KernelObject {
 public:
  Process(pid_t pid, int pidfd, bool own_child) : pid_(pid), pidfd_(pidfd), own_child_(own_child) {}
  ~Process() override;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool IsWaitable() const override { return true; }
  bool IsSignalled(bool) override { return ended_; }  // under WaitLock()

  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_; }
  bool Ended();
  DWORD ExitCode();  // STILL_ACTIVE while running
  // Called by the watcher once the pidfd is readable.
  void MarkEnded();
  void SetTerminateCode(DWORD code);

 private:
  pid_t pid_;
  int pidfd_;
  bool own_child_;
  bool ended_ = false;
  DWORD exit_code_ = 0;
  std::optional<DWORD> terminate_code_;
};

// The "primary thread" of a started process: ends when the process ends.
class PrimaryThread : public KernelObject {
 public:
  explicit PrimaryThread(std::shared_ptr<Process> process) : process_(std::move(process)) {}
  bool IsWaitable() const override { return true; }
  bool IsSignalled(bool consume) override { return process_->IsSignalled(consume); }
  const std::shared_ptr<Process>& process() const { return process_; }

 private:
  std::shared_ptr<Process> process_;
};

// The object for a process id: the existing one when a handle is open, else a
// new one (pidfd_open). nullptr when no such process exists.
std::shared_ptr<Process> OpenProcessObject(pid_t pid);
// Every started program gets a token of its own in this variable of its
// environment, which its descendants inherit: an orphan that left the
// program's process group (a new session) is still known as its descendant.
inline constexpr const char* kStartTokenVariable = "ORLENMARK_START_TOKEN";
// A token no other start of this process has.
std::string NewStartToken();
// Registers a child we have just started: watched, its group remembered, its
// Windows image name and start token recorded for snapshots.
std::shared_ptr<Process> RegisterStartedChild(pid_t pid, int pidfd, const std::u16string& image_name,
                                              const std::string& start_token);
// Makes this process a child subreaper (once), before the first start.
void BecomeSubreaper();

// True while a handle to the process is open in this process.
bool HasOpenHandle(pid_t pid);
// Snapshot support: the parent id to report for a process and the image name
// recorded when we started it (empty when we did not).
pid_t ReportedParent(pid_t pid, pid_t real_parent, pid_t group, unsigned long long start_time);
std::u16string RecordedImageName(pid_t pid, unsigned long long start_time);

// Fields of /proc/<pid>/stat that the layer reads. False when the process is gone.
struct ProcStat {
  char state = '?';
  pid_t parent = 0;
  pid_t group = 0;
  unsigned long long start_time = 0;
};
bool ReadProcStat(pid_t pid, ProcStat& stat);

}  // namespace os
