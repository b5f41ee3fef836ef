// The bounds every transfer keeps, through the HTTP wrapper and the signed
// API's own handle, against the local catalogue server.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/curlWarper.h"
#include "foundation/httpFetch.h"
#include "foundation/serverApi.h"
#include "foundation/simple_thread.h"
#include "platform/os/settings.h"
#include "tests/foundation/server_fixture.h"
#include "tests/support/silent_listener.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/wait_until.h"

namespace {

using testsupport::SilentListener;

class CountingSink : public IZuDownloadFile {
 public:
  bool Open() override { return true; }
  void Seek(long long) override {}
  int Write(const void*, std::size_t length) override {
    bytes += static_cast<long long>(length);
    return static_cast<int>(length);
  }
  void Close() override {}
  int OnProgress(int, double) override { return 0; }
  long long bytes = 0;
};

class TransferRulesTest : public testsupport::ServerTest {
 protected:
  void TearDown() override {
    for (const char* name : {"transfer_connect_s", "transfer_trickle_s", "transfer_trickle_bytes_per_s",
                             "picture_max_bytes", "picture_timeout_s"})
      os::OverrideSetting(name, std::nullopt);
  }

  struct Outcome {
    int result;
    std::string response;
    long long sink_bytes;
  };
  Outcome Run(const std::string& url, CurlRequestKind kind = kCurlGetToMemory,
              TransferKind transfer = TransferKind::kService, bool plain_http = false, long total_timeout = 10000) {
    CountingSink sink;
    CCurlWarper curl;
    curl.m_kind = kind;
    curl.m_transferKind = transfer;
    curl.m_plainHttpAllowed = plain_http;
    curl.m_totalTimeout = total_timeout;
    curl.m_url = url;
    curl.m_response = "old";
    if (kind == kCurlGetToSink) curl.m_sink = &sink;
    int result = curl.Perform();
    return {result, curl.m_response, sink.bytes};
  }
  std::string Url(const std::string& path) const { return server_.base_url() + path; }
};

TEST_F(TransferRulesTest, OnlyHttpsIsSpokenForTheRequestAndEveryRedirect) {
  SilentListener local;
  ASSERT_GT(local.port(), 0);
  struct Case {
    std::string url;
    bool plain_http_allowed;
  };
  const std::vector<Case> refused = {
      {"file:///etc/passwd", false},
      {local.Address("gopher"), false},
      {local.Address("dict"), false},
      {local.Address("http"), false},
      {Url("/_test/redirect/1?to=file:///etc/passwd"), false},
      {Url("/_test/redirect/0?to=") + local.Address("gopher"), false},
      {Url("/_test/redirect/0?to=") + local.Address("http"), false},
      // Where plain http is allowed, nothing else is.
      {"file:///etc/passwd", true},
      {local.Address("gopher"), true},
      {local.Address("dict"), true},
      {Url("/_test/redirect/0?to=file:///etc/passwd"), true},
  };
  for (const Case& c : refused) {
    Outcome outcome = Run(c.url, kCurlGetToMemory, TransferKind::kService, c.plain_http_allowed);
    EXPECT_EQ(outcome.result, CURLE_UNSUPPORTED_PROTOCOL) << c.url;
    EXPECT_EQ(outcome.response, "old") << c.url;
    EXPECT_FALSE(local.Contacted()) << c.url << " reached the local port";
  }
  // The signed API's handle: a full address is taken as it stands, and a
  // file address is still no file read.
  std::string reply = "old";
  EXPECT_FALSE(HttpFetch(server_.base_url(), "file:///etc/passwd?https://x", server_.ca_file(), reply));
  EXPECT_EQ(reply, "old");

  // Plain http where it is allowed: the request goes out (this listener
  // never answers, so the caller's own bound ends it).
  EXPECT_EQ(Run(local.Address("http"), kCurlGetToMemory, TransferKind::kService, true, 1).result,
            CURLE_OPERATION_TIMEDOUT);
  EXPECT_TRUE(local.Contacted());
}

TEST_F(TransferRulesTest, RepliesAreBoundedByTheirKind) {
  constexpr long long kMiB = 1024 * 1024;
  struct Case {
    CurlRequestKind kind;
    TransferKind transfer;
    long long size;
    int result;
  };
  const std::vector<Case> cases = {
      {kCurlGetToMemory, TransferKind::kService, 16 * kMiB, 0},
      {kCurlGetToMemory, TransferKind::kService, 16 * kMiB + 1, CURLE_FILESIZE_EXCEEDED},
      {kCurlGetToSink, TransferKind::kPicture, 10 * kMiB, 0},
      {kCurlGetToSink, TransferKind::kPicture, 20 * kMiB, CURLE_FILESIZE_EXCEEDED},
      {kCurlGetToSink, TransferKind::kPackage, 20 * kMiB, 0},
  };
  for (const Case& c : cases) {
    std::string url = Url("/_test/file?size=" + std::to_string(c.size));
    testsupport::StderrCapture capture;
    Outcome outcome = Run(url, c.kind, c.transfer);
    std::string log = capture.Stop();
    EXPECT_EQ(outcome.result, c.result) << url;
    if (c.result == 0) {
      EXPECT_EQ(c.kind == kCurlGetToSink ? outcome.sink_bytes : static_cast<long long>(outcome.response.size()),
                c.size);
      continue;
    }
    long long bound = c.transfer == TransferKind::kPicture ? 10 * kMiB : 16 * kMiB;
    EXPECT_NE(log.find("the reply of " + url + " is over its bound of " + std::to_string(bound) + " bytes"),
              std::string::npos)
        << log;
    EXPECT_EQ(outcome.response, "old");
    EXPECT_LE(outcome.sink_bytes, bound);
  }
  // The picture bound is a setting.
  os::OverrideSetting("picture_max_bytes", "1000");
  EXPECT_EQ(Run(Url("/_test/file?size=1001"), kCurlGetToSink, TransferKind::kPicture).result,
            CURLE_FILESIZE_EXCEEDED);
}

TEST_F(TransferRulesTest, ATrickleIsCutAndAPictureHasItsTimeBound) {
  // 10 KB/s against a rule of 50 KB/s over one second.
  os::OverrideSetting("transfer_trickle_s", "1");
  os::OverrideSetting("transfer_trickle_bytes_per_s", "50000");
  const std::string drip = Url("/_test/drip?size=200000&chunk=1000&ms=100");
  {
    testsupport::StderrCapture capture;
    EXPECT_EQ(Run(drip).result, CURLE_OPERATION_TIMEDOUT);
    std::string reply = "old";
    EXPECT_FALSE(HttpFetch(server_.base_url(), "/_test/drip?size=200000&chunk=1000&ms=100", server_.ca_file(), reply));
    EXPECT_EQ(reply, "old");
    std::string log = capture.Stop();
    EXPECT_NE(log.find(drip + " moved fewer than 50000 bytes/s over 1 s"), std::string::npos) << log;
  }
  EXPECT_EQ(Run(Url("/_test/file?size=3000000")).result, 0);
  os::OverrideSetting("transfer_trickle_s", std::nullopt);
  os::OverrideSetting("transfer_trickle_bytes_per_s", std::nullopt);

  // 20 KB/s for five seconds: above the trickle rule, past a picture bound
  // of one second, and within a package's.
  os::OverrideSetting("picture_timeout_s", "1");
  const std::string slow = Url("/_test/drip?size=100000&chunk=2000&ms=100");
  EXPECT_EQ(Run(slow, kCurlGetToSink, TransferKind::kPicture).result, CURLE_OPERATION_TIMEDOUT);
  Outcome package = Run(slow, kCurlGetToSink, TransferKind::kPackage);
  EXPECT_EQ(package.result, 0);
  EXPECT_EQ(package.sink_bytes, 100000);
}

TEST_F(TransferRulesTest, TheConnectionWithItsTlsHandshakeIsBounded) {
  os::OverrideSetting("transfer_connect_s", "1");
  SilentListener stalled;  // takes the connection, never answers the handshake
  ASSERT_GT(stalled.port(), 0);
  EXPECT_EQ(Run(stalled.Address("https")).result, CURLE_OPERATION_TIMEDOUT);
  EXPECT_TRUE(stalled.Contacted());
  std::string reply;
  EXPECT_FALSE(HttpFetch(stalled.Address("https"), "client/getinitparams", server_.ca_file(), reply));
}

TEST_F(TransferRulesTest, AHugeSignedReplyFailsAtTheBound) {
  std::string reply;
  ASSERT_TRUE(CServerApi::Get().SignedGet(1, "/_test/signed/padded?bytes=1000", &reply));
  EXPECT_NE(reply.find(std::string(1000, 'p')), std::string::npos);

  testsupport::StderrCapture capture;
  reply = "old";
  EXPECT_FALSE(CServerApi::Get().SignedGet(1, "/_test/signed/padded?bytes=200000000", &reply));
  std::string log = capture.Stop();
  EXPECT_EQ(reply, "old");
  EXPECT_NE(log.find("is over its bound of 16777216 bytes"), std::string::npos) << log;
}

// The debug trace of a signed reply wrote the whole reply: one line of
// hundreds of megabytes for a large one.
TEST_F(TransferRulesTest, TheTraceOfASignedReplyShowsItsSizeAndFirstBytesOnly) {
  os::OverrideSetting("log_level", "debug");
  testsupport::StderrCapture capture;
  std::string reply;
  const bool fetched = CServerApi::Get().SignedGet(1, "/_test/signed/padded?bytes=1000000", &reply);
  std::string log = capture.Stop();
  os::OverrideSetting("log_level", std::nullopt);
  ASSERT_TRUE(fetched);
  std::size_t at = log.find("服务器返回的Base64数据:: ");
  ASSERT_NE(at, std::string::npos) << log.substr(0, 500);
  std::string line = log.substr(at, log.find('\n', at) - at);
  EXPECT_NE(line.find(" bytes: "), std::string::npos) << line;
  EXPECT_LT(line.size(), 200u) << line.substr(0, 300);
}

// A worker asked to stop while its server dripped stayed in the transfer
// until the trickle rule or the total time cut it, so every stop of such a
// worker ran into its bound (the exit's hot-word stop among them).
TEST_F(TransferRulesTest, AWorkerAskedToStopEndsItsTransferAtOnce) {
  struct Worker : ISimpleThreatCallback {
    std::string url;
    std::atomic<bool> started{false};
    std::atomic<int> result{-1};
    DWORD Run(void*) override {
      CCurlWarper request;
      request.m_kind = kCurlGetToMemory;
      request.m_url = url;
      started = true;
      result = request.Perform();
      return 0;
    }
  };
  auto worker = std::make_shared<Worker>();
  // 10 KB/s for hours: within every rule but the stop.
  worker->url = Url("/_test/drip?size=100000000&chunk=1000&ms=100");
  SimpleThread thread;
  ASSERT_TRUE(thread.Start(worker.get(), nullptr, worker));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return worker->started.load(); }));
  testsupport::StderrCapture capture;
  thread.Stop(30000);  // a bound only a fault reaches
  std::string log = capture.Stop();
  EXPECT_EQ(worker->result.load(), CURLE_ABORTED_BY_CALLBACK) << log;
  EXPECT_NE(log.find("cut: its thread was asked to stop"), std::string::npos) << log;
  EXPECT_EQ(log.find("did not stop within"), std::string::npos) << log;
}

}  // namespace
