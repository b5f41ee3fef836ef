// Keeps one data file up to date from a writer thread of its own, so that
// the thread that changes the data (the UI thread, mostly) never waits for a
// disk. The owner calls Changed after each change; the writer then writes the
// newest state, at most once per `spacing`: changes that come while a write
// runs or within the spacing collapse into one later write, and the last
// change is always written. Flush writes the newest state at once and waits
// for it (the exit).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CoalescedFileWriter {
 public:
  using Clock = std::chrono::steady_clock;

  // `save` writes the owner's state as it is when it runs (taking its own
  // copy under the owner's lock); it runs on the writer thread only, one call
  // at a time. `name` names the file in log lines.
  CoalescedFileWriter(std::string name, std::function<void()> save, std::chrono::milliseconds spacing);
  // Writes what is still owed, then ends the writer.
  ~CoalescedFileWriter();
  CoalescedFileWriter(const CoalescedFileWriter&) = delete;
  CoalescedFileWriter& operator=(const CoalescedFileWriter&) = delete;

  // The data changed. Returns at once; starts the writer when it is not running.
  void Changed();
  // Writes the newest state now, without waiting for the spacing, and returns
  // once a write that began after this call has ended.
  void Flush();
  // Writes what is still owed and ends the writer thread; a later Changed
  // starts a new one (tests that fork need a process without it).
  void Stop();

 private:
  void StartLocked();  // mutex_ held
  void Run();

  const std::string name_;
  const std::function<void()> save_;
  const std::chrono::milliseconds spacing_;
  std::mutex mutex_;
  std::condition_variable wake_;     // the writer: a change, a flush or the stop
  std::condition_variable written_;  // flushers: a write ended
  std::uint64_t wanted_ = 0;         // changes so far
  std::uint64_t done_ = 0;           // the changes the last ended write covered
  std::uint64_t flush_ = 0;          // the newest change a flusher waits for
  Clock::time_point last_end_{};     // when the last write ended
  bool wrote_ = false;               // last_end_ holds a time
  bool stop_ = false;
  bool running_ = false;  // the writer thread is in Run
  std::thread thread_;
};
