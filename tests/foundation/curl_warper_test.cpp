#include "foundation/curlWarper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/foundation/server_fixture.h"
#include "tests/support/stderr_capture.h"

namespace {

using testsupport::CatalogueServer;
using testsupport::ServerTest;

class RecordingSink : public IZuDownloadFile {
 public:
  bool Open() override {
    ++opens;
    return true;
  }
  void Seek(long long) override {}
  int Write(const void* data, std::size_t length) override {
    if (refuse) return -1;
    bytes.append(static_cast<const char*>(data), length);
    return static_cast<int>(length);
  }
  void Close() override { ++closes; }
  int OnProgress(int reserved, double fraction) override {
    EXPECT_EQ(reserved, 0);
    fractions.push_back(fraction);
    return 0;
  }
  bool refuse = false;
  int opens = 0, closes = 0;
  std::string bytes;
  std::vector<double> fractions;
};

class CurlWarperTest : public ServerTest {
 protected:
  int Fetch(CurlRequestKind kind, const std::string& path, std::string* response = nullptr) {
    CCurlWarper curl;
    curl.m_kind = kind;
    curl.m_url = server_.base_url() + path;
    curl.m_response = "old";
    int result = curl.Perform();
    if (response) *response = curl.m_response;
    return result;
  }
};

TEST_F(CurlWarperTest, GetAndHeadIntoMemory) {
  std::string response;
  EXPECT_EQ(Fetch(kCurlGetToMemory, "/index.html", &response), 0);
  EXPECT_NE(response.find("<!DOCTYPE html>"), std::string::npos);

  EXPECT_EQ(Fetch(kCurlHead, "/index.html", &response), 0);
  EXPECT_EQ(response.rfind("HTTP/1.1 200", 0), 0u) << response;
  EXPECT_NE(response.find("Content-Length:"), std::string::npos);
  EXPECT_EQ(response.find("<!DOCTYPE"), std::string::npos);
}

TEST_F(CurlWarperTest, FailedStatusIsLoggedOnceAndReportedWithTheEffectiveUrl) {
  std::string response;
  testsupport::StderrCapture capture;
  // Two hops of redirects first: the report names where the request ended.
  EXPECT_EQ(Fetch(kCurlGetToMemory, "/_test/redirect/2?to=/_test/status/404", &response), 404);
  std::string effective = server_.base_url() + "/_test/status/404";
  std::vector<Json::Value> records = Records(1);
  std::string log = capture.Stop();
  EXPECT_EQ(response, "old");

  std::size_t lines = 0;
  for (std::size_t at = 0; (at = log.find("请求失败：", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 1u) << log;
  EXPECT_NE(log.find("请求失败：url：" + effective + " code：404 orUrl:" + server_.base_url() +
                     "/_test/redirect/2?to=/_test/status/404"),
            std::string::npos)
      << log;

  ASSERT_EQ(records.size(), 1u);
  const Json::Value& fields = records[0]["fields"];
  EXPECT_EQ(fields["etid"].asString(), "7");
  EXPECT_EQ(fields["eid"].asString(), "0");
  EXPECT_EQ(fields["detail"].asString(), "{\"url\":\"" + effective + "\",\"code\":404}");
}

TEST_F(CurlWarperTest, RedirectLimitAndHttpsOnlyRedirects) {
  EXPECT_EQ(Fetch(kCurlGetToMemory, "/_test/redirect/5"), 0);
  EXPECT_EQ(Fetch(kCurlGetToMemory, "/_test/redirect/6"), CURLE_TOO_MANY_REDIRECTS);
  std::string plain = "http://127.0.0.1:" + std::to_string(server_.port()) + "/index.html";
  EXPECT_EQ(Fetch(kCurlGetToMemory, "/_test/redirect/0?to=" + plain), CURLE_UNSUPPORTED_PROTOCOL);
}

TEST_F(CurlWarperTest, CertificateMustMatchTheHostAndTheTrustedCa) {
  // The same certificate (for localhost and 127.0.0.1) served on 127.0.0.2.
  CatalogueServer other({"--address", "127.0.0.2", "--no-ini"}, server_.data_dir());
  ASSERT_TRUE(other.running());
  CCurlWarper wrong_host;
  wrong_host.m_kind = kCurlGetToMemory;
  wrong_host.m_url = other.base_url("127.0.0.2") + "/index.html";
  EXPECT_EQ(wrong_host.Perform(), CURLE_PEER_FAILED_VERIFICATION);

  CCurlWarper by_name;
  by_name.m_kind = kCurlGetToMemory;
  by_name.m_url = server_.base_url("localhost") + "/index.html";
  EXPECT_EQ(by_name.Perform(), 0);

  CCurlWarper untrusted;
  untrusted.m_kind = kCurlGetToMemory;
  untrusted.m_url = server_.base_url() + "/index.html";
  untrusted.m_caFile = os::Utf16ToAnsi(os::WindowsPath(OM_SOURCE_DIR "/tests/foundation/no-such-ca.pem"));
  EXPECT_NE(untrusted.Perform(), 0);
}

TEST_F(CurlWarperTest, DownloadIntoASink) {
  RecordingSink sink;
  CCurlWarper curl;
  curl.m_kind = kCurlGetToSink;
  curl.m_url = server_.base_url() + "/index.html";
  curl.m_sink = &sink;
  EXPECT_EQ(curl.Perform(), 0);
  EXPECT_EQ(sink.opens, 1);
  EXPECT_EQ(sink.closes, 1);
  EXPECT_NE(sink.bytes.find("<!DOCTYPE html>"), std::string::npos);
  ASSERT_FALSE(sink.fractions.empty());
  EXPECT_EQ(sink.fractions.front(), 0.0);  // before the size is known
  EXPECT_EQ(sink.fractions.back(), 1.0);
  EXPECT_TRUE(curl.m_response.empty());

  RecordingSink refusing;
  refusing.refuse = true;
  CCurlWarper refused;
  refused.m_kind = kCurlGetToSink;
  refused.m_url = curl.m_url;
  refused.m_sink = &refusing;
  EXPECT_EQ(refused.Perform(), CURLE_WRITE_ERROR);
  EXPECT_EQ(refusing.closes, 1);
}

TEST_F(CurlWarperTest, NoKindFailsWithoutARequest) {
  RecordingSink sink;
  CCurlWarper curl;
  curl.m_url = server_.base_url() + "/_test/status/404";
  curl.m_sink = &sink;
  EXPECT_EQ(curl.Perform(), CURLE_BAD_FUNCTION_ARGUMENT);
  EXPECT_EQ(sink.opens, 0);
  EXPECT_EQ(sink.closes, 1);
}

TEST_F(CurlWarperTest, PostSendsTheBody) {
  CCurlWarper curl;
  curl.m_kind = kCurlPostToMemory;
  curl.m_url = server_.base_url() + "/_test/echo";
  curl.m_body = R"({"a":"b&c"})";
  curl.m_headers = curl_slist_append(curl.m_headers, "Content-Type: application/json");
  ASSERT_EQ(curl.Perform(), 0);
  EXPECT_EQ(curl.m_response, R"({"a":"b&c"})");
}

TEST_F(CurlWarperTest, UploadReadsTheBodyFromItsSource) {
  struct Source : IZuUploadSource {
    std::size_t Read(char* buffer, std::size_t size) override {
      std::size_t n = std::min(size, text.size() - at);
      std::memcpy(buffer, text.data() + at, n);
      at += n;
      return n;
    }
    std::string text = std::string(70000, 'u') + "end";
    std::size_t at = 0;
  } source;
  CCurlWarper curl;
  curl.m_kind = kCurlUploadFromSource;
  curl.m_url = server_.base_url() + "/_test/echo";
  curl.m_body = source.text;  // gives the size; the bytes come from the source
  curl.m_uploadSource = &source;
  curl.m_headers = curl_slist_append(curl.m_headers, "Content-Type: application/octet-stream");
  ASSERT_EQ(curl.Perform(), 0);
  EXPECT_EQ(curl.m_response, source.text);
}

}  // namespace
