/*
 * Drives the process-wide CServerApi against a local catalogue server and checks both what the
 * client gets back and what the server recorded. The fixture points the client at a fresh server
 * before each test, so tests may replace the service settings without restoring them. Usage events
 * and feedback are sent through the client and then read back as parsed JSON records. Feedback
 * results are also observed as messages posted to a recording window.
 */
#include "foundation/serverApi.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <ctime>
#include <map>
#include <set>
#include <thread>

#include "foundation/windows_version.h"
#include "foundation/workerMessages.h"
#include "tests/foundation/recording_window.h"
#include "tests/foundation/server_fixture.h"
#include "tests/support/free_port.h"

namespace {

using testsupport::ServerTest;

class ServerApiTest : public ServerTest {};

// Formats the current UTC day as ten characters, such as 2001-02-03, to match the front of the
// server's date.
std::string TodayUtc() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

TEST_F(ServerApiTest, InitialParametersBringTheServerDate) {
  // The client object outlives a single test, so the date is cleared first; otherwise one left by
  // an earlier test could pass the checks below.
  CServerApi::Get().SetServerDate("");
  GetInitParamsThread();
  std::string date = CServerApi::Get().ServerDate();
  ASSERT_EQ(date.size(), 19u) << date;
  EXPECT_EQ(date.substr(0, 10), TodayUtc());
}

TEST_F(ServerApiTest, VersionQueryIsSignedBothWays) {
  std::string reply;
  ASSERT_TRUE(CServerApi::Get().SignedGet(7, "/client/queryversion?softid=1025&version=100&type=1", &reply));
  Json::Value value;
  ASSERT_TRUE(ReadJsoncpp(reply, value)) << reply;
  EXPECT_EQ(value["status"].asString(), "SUCCESS");
  EXPECT_TRUE(value["files"].isArray());
}

TEST_F(ServerApiTest, AClientWithAnotherPublicKeyGetsNothing) {
  ServiceSettings services = CServerApi::Get().Services();
  // The second server is there for its public key alone. The base URL is unchanged, so the request
  // still goes to the fixture's server, whose private key does not match.
  testsupport::CatalogueServer other;
  ASSERT_TRUE(other.running());
  services.public_key = other.public_key_pem();
  CServerApi::Get().SetServices(services);
  std::string reply = "kept";
  EXPECT_FALSE(CServerApi::Get().SignedGet(7, "/client/getinitparams?softid=1", &reply));
  // A refused exchange must not touch the caller's string.
  EXPECT_EQ(reply, "kept");
}

TEST_F(ServerApiTest, UsageEventArrivesIntactWhateverItsDetailHolds) {
  // The text mixes form separators, a ready-made escape, a bare percent sign, a plus, non-ASCII
  // characters and JSON quotes. Escaping too little or twice would alter at least one of them.
  const std::string detail = "a&b=c%20d%+中文 {\"k\":\"v\"}";
  // ReportLog is given text in the ANSI code page, so the UTF-8 literal is converted first. The
  // server's record is compared with the UTF-8 original.
  CServerApi::Get().ReportLog(9, 0, os::Utf16ToAnsi(os::Utf8ToUtf16(detail)), true);
  std::vector<Json::Value> records = Records(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["service"].asString(), "reportlog");
  const Json::Value& fields = records[0]["fields"];
  EXPECT_EQ(fields["detail"].asString(), detail);
  EXPECT_EQ(fields["etid"].asString(), "9");
  EXPECT_EQ(fields["eid"].asString(), "0");
  EXPECT_EQ(fields["uuid"].asString(), "AAAAAAAAAAAAAAAA");
  EXPECT_EQ(fields["softid"].asString(), "1025");
  EXPECT_EQ(fields["version"].asString(), "100");
  EXPECT_EQ(fields["cid"].asString(), "3");
  EXPECT_EQ(fields["sversion"].asString(), std::to_string(GetOsVersionId()));
  std::vector<std::string> names = fields.getMemberNames();
  // JsonCpp returns member names in sorted order, so one comparison catches a missing field as
  // well as an extra one.
  EXPECT_EQ(names, (std::vector<std::string>{"cid", "detail", "eid", "etid", "nonce", "openid", "softid",
                                             "sversion", "uuid", "version"}));
}

TEST_F(ServerApiTest, ConcurrentEventsKeepTheirOwnFields) {
  std::vector<std::thread> senders;
  // Each event's number and text come from the same i: eid 38 goes with "event 0" and eid 43 with
  // "event 5". Fields mixed up between threads would break that pairing.
  for (int i = 0; i < 6; ++i)
    senders.emplace_back([i] { CServerApi::Get().ReportLog(6, 38 + i, "event " + std::to_string(i), false); });
  for (auto& t : senders) t.join();
  std::vector<Json::Value> records = Records(6);
  ASSERT_EQ(records.size(), 6u);
  // Six records alone would not reveal one event sent twice and another lost; six different ids
  // do.
  std::set<int> seen;
  for (const Json::Value& record : records) {
    int id = std::stoi(record["fields"]["eid"].asString());
    EXPECT_EQ(record["fields"]["detail"].asString(), "event " + std::to_string(id - 38));
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 6u);
}

TEST_F(ServerApiTest, AnEventTooLongForTheRequestIsNotSent) {
  CServerApi::Get().ReportLog(10, 0, std::string(1000, 'x'), true);
  // The short event is sent second, so its record shows that the client still works after turning
  // down the long one.
  CServerApi::Get().ReportLog(10, 1, "short", true);
  std::vector<Json::Value> records = Records(1);
  // Give a late long event the time to show up, then check it never did.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Reads again with a wait of zero seconds; the pause above has already given a late record its
  // chance.
  records = Records(1, 0);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["fields"]["eid"].asString(), "1");
}

TEST_F(ServerApiTest, AWaitingEventDoesNotWaitForASilentServer) {
  // A port that takes connections and never answers.
  int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, so bind picks a free one. getsockname then writes the chosen port back
  // into the same structure, which must happen before the URL is built from it.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), size), 0);
  // The kernel completes connections to a listening socket by itself, so the client can connect
  // and send although nothing has called accept yet.
  ASSERT_EQ(::listen(silent, 8), 0);
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size);
  ServiceSettings services = CServerApi::Get().Services();
  services.api_base_url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  CServerApi::Get().SetServices(services);
  // Returns after its bounded wait (500 ms); the event's thread goes on alone.
  auto start = std::chrono::steady_clock::now();
  CServerApi::Get().ReportLog(4, 34, os::Utf16ToAnsi(u"关闭程序"), true);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(500)) << "it did not wait for the event at all";
  // The event's request is still open at the silent server: the call returned
  // without its answer.
  int connection = ::accept4(silent, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  ASSERT_GE(connection, 0) << "the event never reached the server";
  char byte;
  // Peeking without blocking tells the states apart: a positive count means request bytes are
  // waiting, EAGAIN means the connection is open but quiet, and 0 would mean that the client has
  // closed it.
  ssize_t got = ::recv(connection, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
  EXPECT_TRUE(got > 0 || (got < 0 && errno == EAGAIN)) << "the request had already given up";
  ::close(connection);
  ::close(silent);
}

using testsupport::PostedMessage;

class FeedbackTest : public ServerApiTest {
 protected:
  // Waits for the feedback thread before emptying the window, so the returned list belongs to this
  // submission and the next call starts with none left over.
  std::vector<PostedMessage> Submit(int type, const std::string& content, const std::string& contact) {
    CServerApi::Get().SetFeedback(type, content, contact);
    CServerApi::Get().StartFeedbackThread(window_.hwnd()).wait();
    return window_.Take();
  }

  testsupport::RecordingWindow window_;
};

TEST_F(FeedbackTest, AcceptedFeedbackArrivesAndIsReportedSent) {
  std::string content = os::Utf16ToAnsi(u"下载很慢 & 安装=失败");
  auto posted = Submit(2, content, "qq=123&x");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, UM_FEEDBACK_SENT);
  // wparam carries the outcome: 0 for feedback the server accepted, 1 for the failures tested
  // below.
  EXPECT_EQ(posted[0].wparam, 0u);
  std::vector<Json::Value> records = Records(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["service"].asString(), "feedback");
  EXPECT_EQ(records[0]["fields"]["content"].asString(), "下载很慢 & 安装=失败");
  EXPECT_EQ(records[0]["fields"]["contact"].asString(), "qq=123&x");
  EXPECT_EQ(records[0]["fields"]["typeId"].asString(), "2");
}

// Covers three ways to fail: a text too long for the request, a refusal by the server and an
// origin that refuses connections. Each must still post exactly one message, and none may leave a
// record.
TEST_F(FeedbackTest, FeedbackNotSentOrRefusedIsNeverReportedSent) {
  auto too_long = Submit(4, std::string(1000, 'y'), "");
  ASSERT_EQ(too_long.size(), 1u);
  EXPECT_EQ(too_long[0].wparam, 1u);
  auto refused = Submit(4, "", "me");  // the server refuses an empty text
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].wparam, 1u);
  ServiceSettings services = CServerApi::Get().Services();
  services.api_base_url = testsupport::RefusedOrigin();
  CServerApi::Get().SetServices(services);
  auto unreachable = Submit(4, "text", "");
  ASSERT_EQ(unreachable.size(), 1u);
  EXPECT_EQ(unreachable[0].wparam, 1u);
  EXPECT_TRUE(Records(0, 0).empty());
}

TEST_F(FeedbackTest, ALaterSubmissionDoesNotChangeAnEarlierOne) {
  CServerApi::Get().SetFeedback(1, "first", "a");
  auto first = CServerApi::Get().StartFeedbackThread(window_.hwnd());
  // The first thread may still be running when these values are replaced. Its submission must
  // therefore hold its own copy of type, content and contact by the time StartFeedbackThread
  // returns.
  CServerApi::Get().SetFeedback(3, "second", "b");
  auto second = CServerApi::Get().StartFeedbackThread(window_.hwnd());
  first.wait();
  second.wait();
  std::vector<Json::Value> records = Records(2);
  ASSERT_EQ(records.size(), 2u);
  // The two threads can finish in either order, so records are looked up by content and not by
  // position.
  std::map<std::string, std::string> by_content;
  for (const auto& r : records) by_content[r["fields"]["content"].asString()] = r["fields"]["typeId"].asString();
  EXPECT_EQ(by_content["first"], "1");
  EXPECT_EQ(by_content["second"], "3");
}

}  // namespace
