// The search worker against the local catalogue server: searches in order,
// one at a time, replies to the drop-down that is current when they run.
#include "cef/discovery/search_task_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "foundation/softWebApi.h"
#include "tests/cef/discovery/discovery_fixture.h"
#include "tests/foundation/server_fixture.h"
#include "tests/support/free_port.h"
#include "tests/support/wait_until.h"

namespace {

using discoverytest::MessageSink;
using discoverytest::Pump;

// The real search, held at its start until the test opens the gate.
class GatedSearch {
 public:
  bool operator()(const std::u16string& keyword, std::u16string& reply) {
    {
      std::unique_lock<std::mutex> hold(lock_);
      ++started_;
      changed_.notify_all();
      changed_.wait(hold, [&] { return open_; });
    }
    return CSoftWebApi::Instance().SearchSoftItems(keyword, reply);
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
    changed_.notify_all();
  }
  bool WaitStarted(int count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(30), [&] { return started_ >= count; });
  }
  int Started() {
    std::lock_guard<std::mutex> hold(lock_);
    return started_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
  int started_ = 0;
};

class SearchWorker : public testsupport::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    discoverytest::StartKit();
  }
  void TearDown() override { discoverytest::StopKit(); }

  std::vector<std::string> SearchedKeywords(std::size_t from = 0) {
    std::vector<std::string> keywords;
    for (const Json::Value& record : Records())
      if (record["service"] == "GetSoftSearchItems") keywords.push_back(record["fields"]["keyword"].asString());
    return std::vector<std::string>(keywords.begin() + std::min(from, keywords.size()), keywords.end());
  }
};

TEST_F(SearchWorker, KeywordsQueuedDuringASearchAreAllSearchedInOrderAfterIt) {
  testsupport::RunOnUiThread([&] {
    MessageSink* sink = discoverytest::NewSink();
    auto gate = std::make_shared<GatedSearch>();
    CSearchTaskMgr worker([gate](const std::u16string& k, std::u16string& r) { return (*gate)(k, r); });
    worker.SetNotifyWindow(sink->GetHWND());
    EXPECT_EQ(worker.AddTask(u"压缩"), 1);
    ASSERT_TRUE(gate->WaitStarted(1));
    EXPECT_EQ(worker.AddTask(u"PDF"), 1);
    EXPECT_EQ(worker.AddTask(u""), 1);  // queued, but never searched
    EXPECT_EQ(worker.AddTask(u"笔记"), 1);
    EXPECT_EQ(worker.AddTask(nullptr), 0);
    gate->Open();
    ASSERT_TRUE(Pump([&] { return sink->Of(UM_SEARCH_REPLY).size() == 3; }));
    auto replies = sink->Of(UM_SEARCH_REPLY);
    EXPECT_EQ(replies[0].text, u"压缩");
    EXPECT_EQ(replies[1].text, u"PDF");
    EXPECT_EQ(replies[2].text, u"笔记");
    // Read on the worker: the drop-down gets the matches, not a text to parse.
    ASSERT_FALSE(sink->replies[0].matches.empty());
    EXPECT_EQ(sink->replies[0].matches[0].name, u"迅捷压缩");
    EXPECT_TRUE(sink->replies[0].has_softwares);
    EXPECT_EQ(gate->Started(), 3);
    EXPECT_EQ(SearchedKeywords(), (std::vector<std::string>{"压缩", "PDF", "笔记"}));
    worker.StopWorker();
    DestroyWindow(sink->GetHWND());
  });
}

TEST_F(SearchWorker, AReplyGoesToTheWindowThatIsCurrentWhenItsSearchRuns) {
  testsupport::RunOnUiThread([&] {
    MessageSink* first = discoverytest::NewSink();
    MessageSink* second = discoverytest::NewSink();
    auto gate = std::make_shared<GatedSearch>();
    CSearchTaskMgr worker([gate](const std::u16string& k, std::u16string& r) { return (*gate)(k, r); });
    worker.SetNotifyWindow(first->GetHWND());
    worker.AddTask(u"压缩");
    ASSERT_TRUE(gate->WaitStarted(1));
    worker.AddTask(u"PDF");
    worker.SetNotifyWindow(second->GetHWND());  // the drop-down was replaced
    gate->Open();
    ASSERT_TRUE(Pump([&] { return first->Of(UM_SEARCH_REPLY).size() + second->Of(UM_SEARCH_REPLY).size() == 2; }));
    ASSERT_EQ(first->Of(UM_SEARCH_REPLY).size(), 1u);
    EXPECT_NE(first->Of(UM_SEARCH_REPLY)[0].text.find(u"压缩"), std::u16string::npos);
    ASSERT_EQ(second->Of(UM_SEARCH_REPLY).size(), 1u);
    EXPECT_NE(second->Of(UM_SEARCH_REPLY)[0].text.find(u"PDF"), std::u16string::npos);
    worker.StopWorker();
    DestroyWindow(first->GetHWND());
    DestroyWindow(second->GetHWND());
  });
}

TEST_F(SearchWorker, AFailedSearchOrAGoneWindowPostsNothing) {
  testsupport::RunOnUiThread([&] {
    MessageSink* sink = discoverytest::NewSink();
    ServiceSettings services = CServerApi::Get().Services();
    services.catalogue_base_url = testsupport::RefusedOrigin();
    CServerApi::Get().SetServices(services);
    std::atomic<int> searches{0};
    CSearchTaskMgr worker([&searches](const std::u16string& k, std::u16string& r) {
      bool ok = CSoftWebApi::Instance().SearchSoftItems(k, r);
      ++searches;
      return ok;
    });
    worker.SetNotifyWindow(sink->GetHWND());
    worker.AddTask(u"压缩");
    ASSERT_TRUE(Pump([&] { return searches.load() == 1; }));
    discoverytest::PumpFor(500);
    EXPECT_TRUE(sink->Of(UM_SEARCH_REPLY).empty());
    // A reply for a window that is gone is freed by the poster (the leak
    // checker of a sanitizer build would see it otherwise).
    HWND gone = sink->GetHWND();
    DestroyWindow(gone);
    EXPECT_FALSE(PostHeapText(gone, UM_SEARCH_REPLY, u"{}"));
    worker.StopWorker();
  });
}

TEST_F(SearchWorker, AStopDropsTheKeywordsStillQueuedSoAFreshWorkerSearchesOnlyTheNextOnes) {
  testsupport::RunOnUiThread([&] {
    MessageSink* sink = discoverytest::NewSink();
    std::atomic<int> started{0};
    // The first search lasts until the stop is asked, as a transfer that sees
    // the stop does.
    CSearchTaskMgr worker([&started](const std::u16string& k, std::u16string& r) {
      if (++started == 1) testsupport::WaitUntil([] { return SimpleThread::StopRequested(); });
      return CSoftWebApi::Instance().SearchSoftItems(k, r);
    });
    worker.SetNotifyWindow(sink->GetHWND());
    worker.AddTask(u"压缩");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return started.load() == 1; }));
    worker.AddTask(u"PDF");  // queued for the drop-down that goes now
    worker.StopWorker();
    EXPECT_FALSE(worker.WorkerRunning());
    // The next drop-down's keyword: the fresh worker searches it alone.
    worker.AddTask(u"笔记");
    ASSERT_TRUE(Pump([&] { return !sink->Of(UM_SEARCH_REPLY).empty(); }));
    auto replies = sink->Of(UM_SEARCH_REPLY);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_NE(replies[0].text.find(u"笔记"), std::u16string::npos);
    // The held search may end on the stop before it reaches the server.
    std::vector<std::string> searched = SearchedKeywords();
    EXPECT_EQ(std::count(searched.begin(), searched.end(), "PDF"), 0);
    ASSERT_FALSE(searched.empty());
    EXPECT_EQ(searched.back(), "笔记");
    worker.StopWorker();
    DestroyWindow(sink->GetHWND());
  });
}

TEST_F(SearchWorker, StoppingDuringALongSearchEndsTheWorkerAndAFreshOneStartsLater) {
  testsupport::RunOnUiThread([&] {
    MessageSink* sink = discoverytest::NewSink();
    auto gate = std::make_shared<GatedSearch>();
    // The let-go thread still runs in the worker after the test: the worker
    // lives on, as the program's one does.
    CSearchTaskMgr& worker =
        *new CSearchTaskMgr([gate](const std::u16string& k, std::u16string& r) { return (*gate)(k, r); });
    worker.SetNotifyWindow(sink->GetHWND());
    worker.AddTask(u"压缩");
    ASSERT_TRUE(gate->WaitStarted(1));
    auto before = std::chrono::steady_clock::now();
    worker.StopWorker();  // the search is held: the worker is let go after the wait
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(7));
    EXPECT_FALSE(worker.WorkerRunning());
    worker.AddTask(u"PDF");  // a fresh worker
    EXPECT_TRUE(worker.WorkerRunning());
    gate->Open();
    ASSERT_TRUE(Pump([&] { return !sink->Of(UM_SEARCH_REPLY).empty(); }));
    discoverytest::PumpFor(300);
    // The let-go search ends without posting; only the fresh worker's reply comes.
    auto replies = sink->Of(UM_SEARCH_REPLY);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_NE(replies[0].text.find(u"PDF"), std::u16string::npos);
    worker.StopWorker();
    DestroyWindow(sink->GetHWND());
  });
}

}  // namespace
