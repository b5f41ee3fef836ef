#include "platform/ui/base/framework_thread.h"

#include <pthread.h>

#include <chrono>
#include <map>
#include <shared_mutex>

#include "platform/log/log.h"

namespace nbase {
namespace {

thread_local FrameworkThread* current_thread = nullptr;

// Look-ups (every post) share the registry; only registering and leaving it
// take it alone.
std::shared_mutex& RegistryMutex() {
  static std::shared_mutex mutex;
  return mutex;
}

struct Registered {
  FrameworkThread* thread;
  // Shared with the thread, so that a post can wake the loop after it has let
  // go of the registry: a posting thread pre-empted in the wake-up then holds
  // up no other thread's posts.
  std::shared_ptr<MessageLoop> loop;
};

std::map<int, Registered>& Registry() {
  static std::map<int, Registered> registry;
  return registry;
}

enum class PostKind { kNormal, kDelayed, kUrgent };

bool PostTo(int id, const StdClosure& task, TimeDelta delay, PostKind kind) {
  std::shared_ptr<MessageLoop> loop;
  {
    std::shared_lock<std::shared_mutex> lock(RegistryMutex());
    auto it = Registry().find(id);
    if (it == Registry().end()) return false;
    FrameworkThread* thread = it->second.thread;
    if (!thread->IsRunning() || thread->IsQuitting()) return false;
    loop = it->second.loop;
  }
  // A thread that ends meanwhile has closed its loop, which then refuses the
  // task (or destroys it unrun, as any task still queued at the end).
  switch (kind) {
    case PostKind::kNormal:
      return loop->PostTask(task);
    case PostKind::kDelayed:
      return loop->PostDelayedTask(task, delay);
    case PostKind::kUrgent:
      return loop->PostUrgentTask(task);
  }
  return false;
}

}  // namespace

FrameworkThread::FrameworkThread(const char* name) : name_(name ? name : "") {}

FrameworkThread::~FrameworkThread() {
  if (thread_.joinable()) Stop();
  ThreadManager::Forget(this);
}

void FrameworkThread::Run() { loop_->Run(); }

void FrameworkThread::Loop(MessageLoop::Type type, const std::function<void()>& started) {
  current_thread = this;
  loop_ = std::make_shared<MessageLoop>(type);
  quitting_ = false;
  // Accepting before Init: Init itself may post to this thread.
  running_ = true;
  Init();
  if (started) started();
  Run();
  running_ = false;
  loop_->Close();
  Cleanup();
  current_thread = nullptr;
}

void FrameworkThread::ThreadMain(MessageLoop::Type type) {
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  Loop(type, [this]() {
    std::lock_guard<std::mutex> lock(start_mutex_);
    started_ = true;
    start_cv_.notify_all();
  });
  std::lock_guard<std::mutex> lock(start_mutex_);
  ended_ = true;
  start_cv_.notify_all();
}

bool FrameworkThread::StartWithLoop(MessageLoop::Type type) {
  if (thread_.joinable() || running_) {
    logkit::Warn("framework thread {}: already started", name_);
    return false;
  }
  started_ = false;
  ended_ = false;
  try {
    thread_ = std::thread([this, type]() { ThreadMain(type); });
  } catch (const std::system_error& error) {
    logkit::Error("framework thread {}: cannot create a thread: {}", name_, error.what());
    return false;
  }
  std::unique_lock<std::mutex> lock(start_mutex_);
  start_cv_.wait(lock, [this]() { return started_; });
  return true;
}

void FrameworkThread::RunOnCurrentThreadWithLoop(MessageLoop::Type type) { Loop(type, nullptr); }

void FrameworkThread::Stop() {
  if (current_thread == this) {
    // A thread cannot join itself; it ends its loop and the owner joins later.
    MarkQuitting();
    if (loop_) loop_->Quit();
    return;
  }
  if (!thread_.joinable()) return;
  if (loop_) loop_->Quit();
  thread_.join();
}

bool FrameworkThread::StopWithin(unsigned bound_ms) {
  if (current_thread == this || !thread_.joinable()) {
    Stop();
    return true;
  }
  if (loop_) loop_->Quit();
  std::unique_lock<std::mutex> lock(start_mutex_);
  if (!start_cv_.wait_for(lock, std::chrono::milliseconds(bound_ms), [this] { return ended_; })) {
    lock.unlock();
    logkit::Error("framework thread {}: still busy {} ms after it was asked to stop; left to run", name_,
                  bound_ms);
    thread_.detach();
    return false;
  }
  lock.unlock();
  thread_.join();
  return true;
}

bool ThreadManager::RegisterThread(int id) {
  FrameworkThread* thread = current_thread;
  if (!thread) {
    logkit::Error("RegisterThread({}): the caller is not a framework thread", id);
    return false;
  }
  std::unique_lock<std::shared_mutex> lock(RegistryMutex());
  auto [it, added] = Registry().emplace(id, Registered{thread, thread->loop_});
  if (!added && it->second.thread != thread) {
    logkit::Error("RegisterThread({}): the id is taken by {}", id, it->second.thread->name());
    return false;
  }
  it->second.loop = thread->loop_;
  return true;
}

bool ThreadManager::UnregisterThread() {
  FrameworkThread* thread = current_thread;
  if (!thread) return false;
  std::unique_lock<std::shared_mutex> lock(RegistryMutex());
  bool removed = false;
  for (auto it = Registry().begin(); it != Registry().end();) {
    if (it->second.thread == thread) {
      it = Registry().erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  return removed;
}

void ThreadManager::Forget(FrameworkThread* thread) {
  std::unique_lock<std::shared_mutex> lock(RegistryMutex());
  for (auto it = Registry().begin(); it != Registry().end();) {
    it = it->second.thread == thread ? Registry().erase(it) : std::next(it);
  }
}

bool ThreadManager::PostTask(int id, const StdClosure& task) {
  return PostTo(id, task, TimeDelta(), PostKind::kNormal);
}

bool ThreadManager::PostDelayedTask(int id, const StdClosure& task, TimeDelta delay) {
  return PostTo(id, task, delay, PostKind::kDelayed);
}

bool ThreadManager::PostUrgentTask(int id, const StdClosure& task) {
  return PostTo(id, task, TimeDelta(), PostKind::kUrgent);
}

FrameworkThread* ThreadManager::CurrentThread() { return current_thread; }

bool ThreadManager::IsOnThread(int id) {
  FrameworkThread* thread = current_thread;
  if (!thread) return false;
  std::shared_lock<std::shared_mutex> lock(RegistryMutex());
  auto it = Registry().find(id);
  return it != Registry().end() && it->second.thread == thread;
}

MessageLoop* ThreadManager::LoopOf(int id) {
  std::shared_lock<std::shared_mutex> lock(RegistryMutex());
  auto it = Registry().find(id);
  if (it == Registry().end() || !it->second.thread->IsRunning() || it->second.thread->IsQuitting()) return nullptr;
  return it->second.loop.get();
}

}  // namespace nbase
