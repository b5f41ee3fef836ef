#include "foundation/simple_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

#include "platform/os/handles.h"
#include "platform/os/threads.h"
#include "tests/support/wait_until.h"

namespace {

// A worker that reports what its body saw.
class Worker : public ISimpleThreatCallback {
 public:
  DWORD Run(void* argument) override {
    seen_argument = argument;
    ran.set_value();
    return 0;
  }
  void* seen_argument = nullptr;
  std::promise<void> ran;
};

TEST(SimpleThread, RunsTheCallbackWithItsArgument) {
  Worker worker;
  SimpleThread thread;
  int token = 0;
  ASSERT_TRUE(thread.Start(&worker, &token));
  EXPECT_NE(thread.thread, nullptr);
  EXPECT_NE(thread.thread_id, static_cast<DWORD>(-1));
  worker.ran.get_future().wait();
  EXPECT_EQ(WaitForSingleObject(thread.thread, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(worker.seen_argument, &token);
  EXPECT_TRUE(thread.Stop());  // it had ended
  EXPECT_EQ(thread.thread, nullptr);
  EXPECT_TRUE(thread.Stop());  // nothing recorded: nothing happens
}

TEST(SimpleThread, ThreadProcCallsTheRecordsCallback) {
  EXPECT_EQ(SimpleThread::ThreadProc(nullptr), 0u);
  SimpleThread record;
  EXPECT_EQ(SimpleThread::ThreadProc(&record), 0u);  // no callback
  Worker worker;
  int token = 0;
  record.callback = &worker;
  record.argument = &token;
  EXPECT_EQ(SimpleThread::ThreadProc(&record), 0u);
  EXPECT_EQ(worker.seen_argument, &token);
}

// A worker that ends when asked through its stop event.
class EventWorker : public ISimpleThreatCallback {
 public:
  EventWorker() : stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~EventWorker() override { CloseHandle(stop); }
  DWORD Run(void*) override {
    started.set_value();
    WaitForSingleObject(stop, INFINITE);
    return 0;
  }
  HANDLE stop;
  std::promise<void> started;
};

TEST(SimpleThread, StopAsksTheWorkerThroughItsStopEvent) {
  EventWorker worker;
  SimpleThread thread;
  ASSERT_TRUE(thread.Start(&worker, nullptr, nullptr, worker.stop));
  worker.started.get_future().wait();
  EXPECT_FALSE(thread.Start(&worker, nullptr));  // one thread per record
  EXPECT_TRUE(thread.Stop());  // ended within the bound
  EXPECT_EQ(thread.thread, nullptr);
  EXPECT_EQ(thread.thread_id, static_cast<DWORD>(-1));
  EXPECT_EQ(WaitForSingleObject(worker.stop, 0), WAIT_OBJECT_0);
}

// A worker that does not listen: it stays in its body until released, then
// writes its result into its own object.
class StubbornWorker : public ISimpleThreatCallback {
 public:
  DWORD Run(void*) override {
    started.set_value();
    release.get_future().wait();
    saw_stop_request = SimpleThread::StopRequested();
    results = 42;  // a late result: it must land in a living object
    return 0;
  }
  std::promise<void> started;
  std::promise<void> release;
  std::atomic<bool> saw_stop_request{false};
  std::atomic<int> results{0};
};

TEST(SimpleThread, AnIgnoredStopAbandonsTheThreadWhichKeepsItsObjectsAlive) {
  auto worker = std::make_shared<StubbornWorker>();
  std::weak_ptr<StubbornWorker> watch = worker;
  auto record = std::make_unique<SimpleThread>();
  ASSERT_TRUE(record->Start(worker.get(), nullptr, worker));
  worker->started.get_future().wait();
  EXPECT_FALSE(record->Stop(50));
  EXPECT_EQ(record->thread, nullptr);
  EXPECT_EQ(record->thread_id, static_cast<DWORD>(-1));

  // The owner lets go of the record and the worker; the thread still holds it.
  record.reset();
  StubbornWorker* raw = worker.get();
  worker.reset();
  ASSERT_FALSE(watch.expired());
  raw->release.set_value();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return watch.expired(); }));  // released when the body returned, not before
}

// A worker that keeps looking for the stop request until it comes (however
// late its caller gets to ask).
class ListeningWorker : public ISimpleThreatCallback {
 public:
  DWORD Run(void*) override {
    started.set_value();
    saw_stop_request = testsupport::WaitUntil([] { return SimpleThread::StopRequested(); });
    results = 42;
    return 0;
  }
  std::promise<void> started;
  std::atomic<bool> saw_stop_request{false};
  std::atomic<int> results{0};
};

TEST(SimpleThread, TheBodySeesTheStopRequest) {
  auto worker = std::make_shared<ListeningWorker>();
  SimpleThread record;
  ASSERT_TRUE(record.Start(worker.get(), nullptr, worker));
  worker->started.get_future().wait();
  record.Stop(60000);  // the body returns once it has seen the request
  EXPECT_TRUE(worker->saw_stop_request);
  EXPECT_EQ(worker->results, 42);
}

// A worker whose body stops its own record, as a worker ending itself does.
class SelfStoppingWorker : public ISimpleThreatCallback {
 public:
  DWORD Run(void*) override {
    const bool recorded = record->thread != nullptr && record->thread_id == GetCurrentThreadId();
    record->Stop();
    stopped_itself.set_value(recorded && record->thread == nullptr);
    return 0;
  }
  SimpleThread* record = nullptr;
  std::promise<bool> stopped_itself;
};

TEST(SimpleThread, AWorkerMayStopItsOwnRecord) {
  SelfStoppingWorker worker;
  SimpleThread record;
  worker.record = &record;
  auto done = worker.stopped_itself.get_future();
  ASSERT_TRUE(record.Start(&worker, nullptr));
  EXPECT_TRUE(done.get());
}

}  // namespace
