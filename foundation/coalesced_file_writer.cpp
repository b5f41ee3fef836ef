#include "foundation/coalesced_file_writer.h"


#include <system_error>

#include "platform/log/log.h"

CoalescedFileWriter::CoalescedFileWriter(std::string name, std::function<void()> save,
                                         std::chrono::milliseconds spacing)
    : name_(std::move(name)), save_(std::move(save)), spacing_(spacing) {}

CoalescedFileWriter::~CoalescedFileWriter() { Stop(); }

void CoalescedFileWriter::StartLocked() {
  if (running_) return;
  // A writer that has ended (after a stop) has let go of the mutex already.
  if (thread_.joinable()) thread_.join();
  try {
    thread_ = std::thread([this] { Run(); });
    running_ = true;
  } catch (const std::system_error& error) {
    // Without a writer the change waits for the next one, or for the flush
    // at exit, which then writes on its caller's thread.
    logkit::Error("{}: cannot start its writer thread: {}", name_, error.what());
  }
}

void CoalescedFileWriter::Changed() {
  std::lock_guard<std::mutex> hold(mutex_);
  ++wanted_;
  StartLocked();
  wake_.notify_all();
}

void CoalescedFileWriter::Flush() {
  std::unique_lock<std::mutex> hold(mutex_);
  std::uint64_t target = ++wanted_;
  if (flush_ < target) flush_ = target;
  StartLocked();
  if (!running_) {
    hold.unlock();
    save_();
    return;
  }
  wake_.notify_all();
  written_.wait(hold, [&] { return done_ >= target; });
}

void CoalescedFileWriter::Stop() {
  std::thread ending;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
    wake_.notify_all();
    ending = std::move(thread_);
  }
  if (ending.joinable()) ending.join();
  std::lock_guard<std::mutex> hold(mutex_);
  stop_ = false;
}

void CoalescedFileWriter::Run() {
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    wake_.wait(hold, [&] { return stop_ || wanted_ > done_; });
    if (wanted_ == done_) {  // stopping, nothing owed
      running_ = false;
      return;
    }
    // The first write goes at once; a flush and the stop never wait for the spacing.
    if (wrote_)
      wake_.wait_until(hold, last_end_ + spacing_, [&] { return stop_ || flush_ > done_; });
    std::uint64_t covered = wanted_;
    hold.unlock();
    save_();
    hold.lock();
    done_ = covered;
    last_end_ = Clock::now();
    wrote_ = true;
    written_.notify_all();
  }
}
