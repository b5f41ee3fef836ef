#include <httplib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/base64.h"
#include "foundation/checksums.h"
#include "foundation/serverApi.h"
#include "foundation/signedPacket.h"
#include "foundation/signedQuery.h"
#include "platform/os/paths.h"
#include "platform/os/profile.h"
#include "platform/os/text.h"
#include "tests/support/catalogue_server.h"
#include "tests/support/prefix.h"
#include "tests/support/wait_until.h"

namespace {

using testsupport::CatalogueServer;

std::u16string IniValue(const std::string& ini, const char16_t* section, const char16_t* key) {
  WCHAR buffer[1024] = {};
  GetPrivateProfileStringW(section, key, u"", buffer, 1024, os::WindowsPath(ini).c_str());
  return buffer;
}

TEST(CatalogueServer, WritesTheSettingsTheProgramReads) {
  testsupport::TempDir program;
  std::string ini = program / "Orlenmark.ini";
  std::ofstream(ini) << "[soft]\r\nid=5\r\n";
  CatalogueServer server({"--ini", ini});
  ASSERT_TRUE(server.running());
  EXPECT_EQ(IniValue(ini, u"soft", u"id"), u"5");
  EXPECT_EQ(os::Utf16ToUtf8(IniValue(ini, u"services", u"api")), server.base_url());
  EXPECT_EQ(os::Utf16ToUtf8(IniValue(ini, u"services", u"catalogue")), server.base_url());
  EXPECT_EQ(*os::HostPath(IniValue(ini, u"services", u"ca_file")), server.ca_file());

  // The program loads them with its identity and can talk to the server.
  testsupport::TempPrefix prefix;
  CServerApi& api = CServerApi::Get();
  api.SetProgramDir(os::WindowsPath(program.path()));
  api.LoadIdentity();
  EXPECT_EQ(api.soft_id, 5);
  EXPECT_EQ(api.Services().api_base_url, server.base_url());
  EXPECT_EQ(api.Services().public_key, server.public_key_pem());
  api.SetServerDate("");
  GetInitParamsThread();
  EXPECT_EQ(api.ServerDate().size(), 19u);
}

TEST(CatalogueServer, KeepsItsKeysAcrossStarts) {
  testsupport::TempDir data;
  std::string ca, key;
  {
    CatalogueServer first({"--no-ini"}, data.path());
    ASSERT_TRUE(first.running());
    ca = CatalogueServer::ReadText(first.ca_file());
    key = first.public_key_pem();
  }
  CatalogueServer second({"--no-ini"}, data.path());
  ASSERT_TRUE(second.running());
  EXPECT_EQ(CatalogueServer::ReadText(second.ca_file()), ca);
  EXPECT_EQ(second.public_key_pem(), key);
  EXPECT_NE(key.find("BEGIN PUBLIC KEY"), std::string::npos);
}

class SignedApiChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running());
    client_.set_ca_cert_path(server_.ca_file().c_str());
  }
  // GET of a packed value (raw bytes before Base64).
  int Send(const std::string& path, const std::string& packed_bytes) {
    std::string v = Base64EncodeText(packed_bytes);
    auto reply = client_.Get(path + "?v_=" + httplib::detail::encode_query_param(v));
    return reply ? reply->status : -1;
  }
  std::string Packed(std::uint32_t flags, const std::string& query, const std::string& key_pem) {
    std::string request;
    EXPECT_TRUE(EncodeSignedQuery("", flags, "77", "/p?" + query, key_pem, request));
    std::string escaped = request.substr(request.find("?v_=") + 4);
    return Base64DecodeText(httplib::detail::decode_url(escaped, false));
  }

  CatalogueServer server_{{"--no-ini"}};
  httplib::SSLClient client_{"127.0.0.1", server_.port()};
};

TEST_F(SignedApiChecks, RefusesWhatDoesNotCheckOut) {
  const std::string event = "etid=9&eid=0&detail=x";
  const std::string key = server_.public_key_pem();
  ASSERT_EQ(Send("/lbrclient/reportlog", Packed(1, event, key)), 200);
  ASSERT_EQ(Send("/lbrclient/reportlog", Packed(7, event, key)), 200);
  ASSERT_EQ(server_.RecordLines(2).size(), 2u);

  std::string wrong_crc = Packed(2, event, key);
  wrong_crc[4] = static_cast<char>(wrong_crc[4] ^ 0x01);
  std::string changed_under_rsa = Packed(7, event, key);
  changed_under_rsa.back() = static_cast<char>(changed_under_rsa.back() ^ 0x01);
  testsupport::TempDir other;
  CatalogueServer stranger({"--no-ini"}, other.path());
  std::string other_key = Packed(7, event, stranger.public_key_pem());
  std::string unknown_flag = Packed(1, event, key);
  unknown_flag[0] = 9;
  std::string no_nonce = LittleEndian32(2) + LittleEndian32(Crc32(event)) + event;
  std::string short_header = LittleEndian32(4) + std::string(20, 'x');

  for (const std::string* bytes : {&wrong_crc, &changed_under_rsa, &other_key, &unknown_flag, &no_nonce,
                                   &short_header})
    EXPECT_EQ(Send("/lbrclient/reportlog", *bytes), 400);
  auto bare = client_.Get("/lbrclient/reportlog");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->status, 400);
  EXPECT_EQ(server_.RecordLines(0, 0).size(), 2u);
}

TEST_F(SignedApiChecks, ServesTheDemoFolder) {
  auto page = client_.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<!DOCTYPE html>"), std::string::npos);
  auto missing = client_.Get("/no/such/file.html");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  // Every catalogue program has its page, one page that reads the softid from
  // the address; a softid the catalogue does not hold has none.
  for (const char* program : {"/quellora/1001.html", "/quellora/1012.html"}) {
    auto soft = client_.Get(program);
    ASSERT_TRUE(soft);
    EXPECT_EQ(soft->status, 200) << program;
    EXPECT_NE(soft->body.find("Site.start(\"detail\")"), std::string::npos) << program;
  }
  for (const char* none : {"/quellora/9999.html", "/quellora/1001.html.bak", "/quellora/soft.html/x"}) {
    auto refused = client_.Get(none);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 404) << none;
  }
}

}  // namespace

namespace {

// Static files are streamed; HEAD tells the length; nothing outside the demo
// folder is served.
TEST(CatalogueServerFiles, StreamsFilesAndAnswersHeadWithTheirLength) {
  testsupport::TempDir site;
  std::filesystem::create_directories(site / "installers");
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 253);
  std::ofstream(site / "installers/big.exe", std::ios::binary) << big;
  std::ofstream(site / "index.html") << "<!DOCTYPE html>home";
  std::ofstream(site.path() + "/../secret-" + std::filesystem::path(site.path()).filename().string()) << "secret";
  CatalogueServer server({"--no-ini", "--demo", site.path()});
  ASSERT_TRUE(server.running());
  httplib::SSLClient client("127.0.0.1", server.port());
  client.set_ca_cert_path(server.ca_file().c_str());

  auto head = client.Head("/installers/big.exe");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(big.size()));
  EXPECT_TRUE(head->body.empty());
  auto file = client.Get("/installers/big.exe");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->get_header_value("Content-Type"), "application/octet-stream");
  EXPECT_TRUE(file->body == big);
  auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, "<!DOCTYPE html>home");
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  std::string escape = "/../secret-" + std::filesystem::path(site.path()).filename().string();
  for (const std::string& path : {escape, std::string("/installers/%2e%2e/%2e%2e") + escape, std::string("/installers")}) {
    auto refused = client.Get(path);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 404) << path;
  }
  std::filesystem::remove(site.path() + escape);
}

}  // namespace

namespace {

// The "/_test/..." routes answer any status asked for, even invalid ones
// such as 1000: only a server started for tests has them.
TEST(CatalogueServerTestRoutes, ExistOnlyWhenStartedForTests) {
  struct Case {
    bool test_routes;
    int status_200, status_418;
  };
  for (const Case& c : {Case{true, 200, 418}, Case{false, 404, 404}}) {
    CatalogueServer server({"--no-ini"}, {},
                           c.test_routes ? CatalogueServer::TestRoutes::kServed : CatalogueServer::TestRoutes::kAbsent);
    ASSERT_TRUE(server.running());
    httplib::SSLClient client("127.0.0.1", server.port());
    client.set_ca_cert_path(server.ca_file().c_str());
    auto ok = client.Get("/_test/status/200");
    auto teapot = client.Get("/_test/status/418");
    auto echo = client.Post("/_test/echo", "x", "text/plain");
    auto page = client.Get("/");
    ASSERT_TRUE(ok && teapot && echo && page);
    EXPECT_EQ(ok->status, c.status_200);
    EXPECT_EQ(teapot->status, c.status_418);
    EXPECT_EQ(echo->status == 200, c.test_routes);
    EXPECT_EQ(page->status, 200);
  }
}

// A connection the server has given up reads 0 at once; one it still holds has
// nothing to read.
bool ClosedByServer(int fd) {
  char byte;
  ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
  return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Clients that connect and then say nothing (or stop halfway through a
// request) must neither keep others from being answered nor hold the server's
// workers for ever.
TEST(CatalogueServerSlowClients, OthersAreAnsweredAndIdleConnectionsTimeOut) {
  CatalogueServer server({"--no-ini"});
  ASSERT_TRUE(server.running());
  std::vector<int> idle;
  for (int i = 0; i < 8; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (i % 2) {
      ASSERT_EQ(::send(fd, "\x16\x03\x01", 3, 0), 3);  // the start of a TLS hello, no more
    }
    idle.push_back(fd);
  }
  httplib::SSLClient client("127.0.0.1", server.port());
  client.set_ca_cert_path(server.ca_file().c_str());
  client.set_read_timeout(120, 0);
  auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // Answered while the eight were still held, not after they were dropped.
  for (int fd : idle) EXPECT_FALSE(ClosedByServer(fd));

  EXPECT_TRUE(testsupport::WaitUntil(
      [&] {
        return std::all_of(idle.begin(), idle.end(), ClosedByServer);
      },
      std::chrono::seconds(120)));
  for (int fd : idle) ::close(fd);
}

}  // namespace

namespace {

// What a client receives of one download, piece by piece.
struct Received {
  int status = 0;
  std::string body;
  std::vector<std::pair<std::size_t, std::size_t>> pieces;  // offset in the body, size
  std::chrono::steady_clock::duration took{};
};

Received Download(httplib::SSLClient& client, const std::string& path, const httplib::Headers& headers) {
  Received got;
  auto start = std::chrono::steady_clock::now();
  auto reply = client.Get(path, headers, [&](const char* data, std::size_t size) {
    got.pieces.emplace_back(got.body.size(), size);
    got.body.append(data, size);
    return true;
  });
  got.took = std::chrono::steady_clock::now() - start;
  if (reply) got.status = reply->status;
  return got;
}

// With --installer-seconds an installer arrives in equal parts over that
// time: no piece the client reads spans two parts, and the last one comes
// late. A range of it, the same bytes elsewhere and HEAD are as before.
TEST(CatalogueServerFiles, SpreadsAnInstallerOverTheSecondsAskedFor) {
  constexpr std::size_t kSize = 50000;
  constexpr std::size_t kPart = kSize / 20;  // 2 seconds in parts 100 ms apart
  testsupport::TempDir site;
  std::filesystem::create_directories(site / "installers");
  std::string bytes(kSize, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  std::ofstream(site / "installers/setup.exe", std::ios::binary) << bytes;
  std::ofstream(site / "setup.exe", std::ios::binary) << bytes;
  CatalogueServer server({"--no-ini", "--demo", site.path(), "--installer-seconds", "2"});
  ASSERT_TRUE(server.running());
  httplib::SSLClient client("127.0.0.1", server.port());
  client.set_ca_cert_path(server.ca_file().c_str());

  struct Case {
    std::string path;
    httplib::Headers headers;
    int status;
    std::size_t first, length;  // the file's bytes expected
    bool paced;
  };
  const Case cases[] = {
      {"/installers/setup.exe", {}, 200, 0, kSize, true},
      {"/installers/setup.exe", {{"Range", "bytes=1000-8999"}}, 206, 1000, 8000, false},
      {"/setup.exe", {}, 200, 0, kSize, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.headers.empty() ? "" : " (range)"));
    Received got = Download(client, c.path, c.headers);
    EXPECT_EQ(got.status, c.status);
    ASSERT_TRUE(got.body == bytes.substr(c.first, c.length)) << got.body.size();
    bool spans_parts = false;
    for (auto [offset, size] : got.pieces)
      spans_parts |= (c.first + offset) / kPart != (c.first + offset + size - 1) / kPart;
    EXPECT_EQ(spans_parts, !c.paced);
    // The twentieth part leaves 1.9 seconds after the first.
    if (c.paced) EXPECT_GE(got.took, std::chrono::milliseconds(1800));
  }
  auto head = client.Head("/installers/setup.exe");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(kSize));
  EXPECT_TRUE(head->body.empty());
}

// A demo installer goes out at the size its catalogue record shows: the
// script, then zero bytes, for HEAD, a whole GET, a range in the padding and
// an older version of it alike; an installer no record names, a record's
// size that is no size, and a file outside /installers/ go as they are.
TEST(CatalogueServerFiles, PadsEachDemoInstallerToItsCatalogueSize) {
  testsupport::TempDir site;
  std::filesystem::create_directories(site / "installers");
  std::filesystem::create_directories(site / "catalogue");
  std::ofstream(site / "catalogue/softwares.json") << R"({"softwares":[
      {"softid":1,"filename":"Tool_setup.exe","size":"1.5MB"},
      {"softid":2,"filename":"Small_setup.msi","size":"20KB"},
      {"softid":3,"filename":"Odd_setup.exe","size":"large"},
      {"softid":4,"filename":"Bytes_setup.exe","size":"3000"}]})";
  const std::string script = "#!/bin/sh\nexit 0\n";
  for (const char* name : {"Tool_setup.exe", "Tool_setup_1.0.exe", "Small_setup.msi", "Odd_setup.exe",
                           "Bytes_setup.exe", "Other.exe", "Tool_setup.msi"})
    std::ofstream(site / ("installers/" + std::string(name)), std::ios::binary) << script;
  std::ofstream(site / "Tool_setup.exe", std::ios::binary) << script;
  CatalogueServer server({"--no-ini", "--demo", site.path()});
  ASSERT_TRUE(server.running());
  httplib::SSLClient client("127.0.0.1", server.port());
  client.set_ca_cert_path(server.ca_file().c_str());

  struct Case {
    const char* path;
    std::size_t size;
  };
  const Case cases[] = {
      {"/installers/Tool_setup.exe", 1572864},     {"/installers/Tool_setup_1.0.exe", 1572864},
      {"/installers/Small_setup.msi", 20480},      {"/installers/Bytes_setup.exe", 3000},
      {"/installers/Odd_setup.exe", script.size()}, {"/installers/Other.exe", script.size()},
      {"/installers/Tool_setup.msi", script.size()}, {"/Tool_setup.exe", script.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto head = client.Head(c.path);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(c.size));
    auto file = client.Get(c.path);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->body.size(), c.size);
    EXPECT_EQ(file->body.substr(0, script.size()), script);
    EXPECT_EQ(file->body.find_first_not_of('\0', script.size()), std::string::npos);
  }
  auto range = client.Get("/installers/Tool_setup.exe", {{"Range", "bytes=10-1048585"}});
  ASSERT_TRUE(range);
  EXPECT_EQ(range->status, 206);
  EXPECT_EQ(range->body, script.substr(10) + std::string(1048576 - (script.size() - 10), '\0'));
  // Nothing of the padding is kept on disk.
  EXPECT_EQ(std::filesystem::file_size(site / "installers/Tool_setup.exe"), script.size());
}

TEST(CatalogueServerOptions, RefusesAnInstallerTimeThatIsNoCountOfSeconds) {
  for (const char* value : {"-1", "two", "1.5", ""}) {
    std::string command = std::string(OM_PROGRAM_DIR "/catalogue-server --no-ini --installer-seconds '") + value +
                          "' 2>/dev/null";
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << value;
  }
}

}  // namespace
