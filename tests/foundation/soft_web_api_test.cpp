/*
 * Checks how CSoftWebApi reports installed programs to the catalogue service, merges the matches,
 * searches by keyword and posts JSON, against a local catalogue server. The fixture stores the
 * server's address in the shared CServerApi settings, the tests call the API, and then compare
 * both the returned text and the requests the server recorded. The recorded requests pile up, so a
 * test notes their count before it acts and looks only at later ones. A derived fixture points the
 * catalogue at an echo service, which lets a test write the reply itself. The last test leaves the
 * fixture aside and loads the address from the server's ini file.
 */
#include "foundation/softWebApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/PvJsonEx.h"
#include "foundation/catalogueUrl.h"
#include "foundation/jsoncppRead.h"
#include "foundation/serverApi.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "tests/foundation/server_fixture.h"
#include "tests/support/connection_count.h"
#include "tests/support/prefix.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/free_port.h"

namespace {

// Ends in a backslash, so a subkey name can be appended directly.
constexpr char16_t kUninstallKey[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Builds a distinct record from n. The fields are set by position: icon, name, version, key path,
// install location. For n = 7 that gives "Program 7", version "1.7" and a key ending in "App7", so
// a mix-up of fields or of order shows in a comparison.
InstalledSoftRecord Program(int n) {
  std::u16string id = os::Utf8ToUtf16(std::to_string(n));
  return {u"C:\\Apps\\" + id + u"\\app.exe,0", u"Program " + id, u"1." + id, kUninstallKey + (u"App" + id),
          u"C:\\Apps\\" + id};
}

// The client's own uninstall entry, which GetSoftInfo has to leave out of its requests. Tests put
// it among other programs or send it alone.
InstalledSoftRecord OwnProduct() {
  return {u"", kOwnProductCaption, u"1.0.0.42811", std::u16string(kUninstallKey) + u"Orlenmark", u""};
}

// Programs the demo catalogue knows, as the scanner would find them.
InstalledSoftRecord LumenText() {
  return {u"C:\\Program Files\\Lumen Text Editor\\lumentext.exe", u"Lumen Text Editor", u"3.2.0",
          std::u16string(kUninstallKey) + u"LumenText", u"C:\\Program Files\\Lumen Text Editor"};
}
// The key path holds a placeholder and the icon and location are empty, which leaves the display
// name as the only field the catalogue can match.
InstalledSoftRecord SwiftArchiveByName() {
  return {u"", u"迅捷压缩", u"5.9.2", std::u16string(kUninstallKey) + u"{SOME-GUID}", u""};
}

// Gives each test a catalogue address of its own. The settings live in a singleton, so an address
// changed by one test stays until SetUp writes it again for the next.
class SoftWebApiTest : public testsupport::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // The catalogue's own setting is what the services use, not the API's.
    ServiceSettings services = CServerApi::Get().Services();
    // Nothing answers at this address, so a catalogue call that used the API's setting by mistake
    // would fail instead of passing unnoticed.
    services.api_base_url = testsupport::RefusedOrigin();
    // The trailing slash is deliberate: the address has to work with it, and GetCatalogueBaseUrl
    // has to return it without.
    services.catalogue_base_url = server_.base_url() + "/";
    CServerApi::Get().SetServices(services);
  }

  // Takes effect on the next call of api_, as the address is read from the settings and not kept
  // from SetUp. The other service settings are copied back unchanged.
  void PointCatalogueAt(const std::string& base) {
    ServiceSettings services = CServerApi::Get().Services();
    services.catalogue_base_url = base;
    CServerApi::Get().SetServices(services);
  }

  // The records of one service received since `from` records.
  std::vector<Json::Value> Received(const std::string& service, std::size_t from = 0) {
    std::vector<Json::Value> out;
    // One snapshot serves the whole loop, so the index and the size belong to the same list.
    std::vector<Json::Value> all = Records();
    for (std::size_t i = from; i < all.size(); ++i)
      if (all[i]["service"].asString() == service) out.push_back(all[i]);
    return out;
  }

  CSoftWebApi& api_ = CSoftWebApi::Instance();
};

TEST_F(SoftWebApiTest, CatalogueAddressComesFromItsSetting) {
  EXPECT_EQ(GetCatalogueBaseUrl(), os::Utf8ToUtf16(server_.base_url()));  // without the trailing '/'
}

TEST_F(SoftWebApiTest, AScanOfManyBatchesGoesOverOneConnection) {
  // Each batch on a new connection cost a TLS hand-shake; the server keeps
  // a connection for its client's whole series of requests.
  std::vector<InstalledSoftRecord> programs;
  // 310 programs are exactly ten batches of 31, hence the ten requests expected below.
  for (int n = 1; n <= 310; ++n) programs.push_back(Program(n));
  // Has to come after the fixture's own start and before the scan, or earlier connections would be
  // counted too.
  ASSERT_TRUE(testsupport::ResetConnectionCount(server_));
  std::u16string result;
  EXPECT_EQ(api_.GetSoftInfo(programs, result), 1);
  testsupport::ConnectionUse use = testsupport::ConnectionsOf(server_, "/vantleDown/GetSoftInfo.jhtml");
  EXPECT_EQ(use.requests, 10);
  EXPECT_EQ(use.connections, 1);
}

// The sizes lie around the batch limit: 31 fills one request, 32 spills one program into a second,
// and 62 fills two without an empty third.
TEST_F(SoftWebApiTest, ProgramsGoInBatchesOfThirtyOne) {
  struct Case {
    int programs;
    std::vector<std::size_t> batches;
  };
  const Case cases[] = {{31, {31}}, {32, {31, 1}}, {61, {31, 30}}, {62, {31, 31}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.programs);
    // The program's own entry, wherever it stands, is never sent.
    InstalledSoftRecordList list;
    list.push_back(OwnProduct());
    for (int i = 0; i < c.programs; ++i) {
      list.push_back(Program(i));
      // Placed right after the 31st program, at the batch border. If skipped entries counted
      // towards a batch, the first request would hold fewer than 31 programs and the sizes below
      // would not fit.
      if (i == 30) list.push_back(OwnProduct());
    }
    list.push_back(OwnProduct());
    std::size_t before = Records().size();
    std::u16string result;
    EXPECT_EQ(api_.GetSoftInfo(list, result), 1);

    std::vector<Json::Value> requests = Received("GetSoftInfo", before);
    // Must stop the test on a mismatch, since the loop indexes c.batches by request number.
    ASSERT_EQ(requests.size(), c.batches.size());
    // Runs on across the batches, so the entries must arrive complete and in list order: with 32
    // programs, the second request has to begin with Program(31).
    int next = 0;
    for (std::size_t b = 0; b < requests.size(); ++b) {
      const Json::Value& request = requests[b]["request"];
      EXPECT_EQ(request["servid"].asString(), CServerApi::Get().uuid);
      // Only the first request says which client speaks.
      EXPECT_EQ(request.isMember("version"), b == 0);
      if (b == 0) {
        EXPECT_EQ(request["version"].asString(), "vantle");
      }
      const Json::Value& entries = request["softList"];
      ASSERT_EQ(entries.size(), c.batches[b]);
      for (const Json::Value& entry : entries) {
        InstalledSoftRecord expected = Program(next++);
        EXPECT_EQ(entry["displayName"].asString(), os::Utf16ToUtf8(expected.display_name));
        EXPECT_EQ(entry["reg"].asString(), os::Utf16ToUtf8(expected.key_path));
        EXPECT_EQ(entry["displayVersion"].asString(), os::Utf16ToUtf8(expected.display_version));
        EXPECT_EQ(entry["installLocation"].asString(), os::Utf16ToUtf8(expected.install_location));
        EXPECT_EQ(entry["displayIcon"].asString(), os::Utf16ToUtf8(expected.display_icon));
      }
    }
    EXPECT_EQ(next, c.programs);
    // None of the made-up programs is in the catalogue.
    EXPECT_EQ(result, u"{\"softList\":null}");
  }
}

// The two cases differ in their return value: 0 for an empty list, 1 for a list that becomes empty
// once the own entry is left out. In both the caller's text stays untouched.
TEST_F(SoftWebApiTest, NothingIsSentForNoPrograms) {
  std::size_t before = Records().size();
  std::u16string result = u"as it was";
  EXPECT_EQ(api_.GetSoftInfo({}, result), 0);
  EXPECT_EQ(api_.GetSoftInfo({OwnProduct()}, result), 1);  // a list with only the program itself
  EXPECT_TRUE(Received("GetSoftInfo", before).empty());
  EXPECT_EQ(result, u"as it was");
}

TEST_F(SoftWebApiTest, MatchesOfEveryBatchAreMergedInOrder) {
  InstalledSoftRecordList list;
  // 40 programs make batches of 31 and 9, so index 2 goes out in the first and index 35 in the
  // second.
  for (int i = 0; i < 40; ++i) list.push_back(Program(i));
  list[2] = LumenText();           // first batch, matched by key path
  list[35] = SwiftArchiveByName();  // second batch, matched by name
  std::u16string result;
  ASSERT_EQ(api_.GetSoftInfo(list, result), 1);

  Json::Value merged;
  ASSERT_TRUE(ReadJsoncpp(os::Utf16ToUtf8(result), merged)) << os::Utf16ToUtf8(result);
  ASSERT_EQ(merged["softList"].size(), 2u);
  const Json::Value& lumen = merged["softList"][0];
  EXPECT_EQ(lumen["softid"].asInt(), 1001);
  EXPECT_EQ(lumen["version"].asString(), "3.2.1");         // the catalogue's
  EXPECT_EQ(lumen["displayVersion"].asString(), "3.2.0");  // the installed one
  EXPECT_EQ(lumen["versionid"].asInt(), 302010);
  EXPECT_EQ(lumen["status"].asInt(), 1);
  EXPECT_EQ(lumen["name"].asString(), "墨光文本编辑器");
  EXPECT_EQ(lumen["mainFilename"].asString(), "lumentext.exe");
  EXPECT_EQ(lumen["installLocation"].asString(), "C:\\Program Files\\Lumen Text Editor");
  EXPECT_EQ(lumen["logo"].asString(), server_.base_url() + "/quellora/softicon48/1001.png");
  // A merged record has a fixed set of 13 members, catalogue data and installed data together.
  EXPECT_EQ(lumen.size(), 13u);
  EXPECT_EQ(merged["softList"][1]["softid"].asInt(), 1002);
  EXPECT_EQ(merged["softList"][1]["reg"].asString(), os::Utf16ToUtf8(SwiftArchiveByName().key_path));
}

// The return value is 1 even though the batch failed, so a caller can't tell a failure from it;
// the log line is the only sign checked here.
TEST_F(SoftWebApiTest, FailedBatchIsLoggedAndLeavesTheResult) {
  PointCatalogueAt(server_.base_url() + "/no-such-service");
  testsupport::StderrCapture log;
  std::u16string result = u"{\"softList\":[]}";
  EXPECT_EQ(api_.GetSoftInfo({LumenText(), Program(1)}, result), 1);
  EXPECT_EQ(result, u"{\"softList\":[]}");
  EXPECT_NE(log.Stop().find("batch 1 (2 programs) failed"), std::string::npos);
}

// The echo service answers with the request body, so a test decides what
// the "reply" holds.
class SoftInfoReplyTest : public SoftWebApiTest {
 protected:
  // The base address ends inside a query value, so the service path appended to it becomes part of
  // that value and the request still reaches the echo service.
  void SetUp() override {
    SoftWebApiTest::SetUp();
    PointCatalogueAt(server_.base_url() + "/_test/echo?path=");
  }
};

// A member of the wrong kind becomes 0 or empty text instead of failing the batch. The count of 13
// shows that unknown members are dropped and absent ones are filled in.
TEST_F(SoftInfoReplyTest, MembersAreTakenOverByKind) {
  std::u16string result;
  const char16_t* reply =
      u"{\"softList\":[{\"softid\":\"1001\",\"name\":\"甲\",\"status\":2,\"versionid\":4294967297,\"version\":7,"
      u"\"extra\":\"dropped\"},{\"softid\":1002,\"logo\":\"x.png\"}]}";
  ASSERT_TRUE(api_.SendSoftInfoBatch(reply, result));
  PvJsonEx::Document merged;
  ASSERT_TRUE(merged.Parse(result)) << os::Utf16ToUtf8(result);
  PvJsonEx::Handle first = merged[u"softList"][0u];
  EXPECT_EQ(first[u"softid"].GetInt64(), 0);  // a string is no number
  // 4294967297 is 2^32 + 1, which leaves 1.
  EXPECT_EQ(first[u"versionid"].GetInt64(), 1);  // the low 32 bits
  EXPECT_EQ(first[u"status"].GetInt64(), 2);
  EXPECT_EQ(std::u16string(first[u"name"].GetString()), u"甲");
  EXPECT_EQ(std::u16string(first[u"version"].GetString()), u"");  // a number is no text
  EXPECT_EQ(first.Size(), 13u);
  EXPECT_EQ(merged[u"softList"][1u][u"softid"].GetInt64(), 1002);

  // A second batch appends after what is there.
  ASSERT_TRUE(api_.SendSoftInfoBatch(u"{\"softList\":[{\"softid\":1003}]}", result));
  ASSERT_TRUE(merged.Parse(result));
  ASSERT_EQ(merged[u"softList"].Size(), 3u);
  EXPECT_EQ(merged[u"softList"][2u][u"softid"].GetInt64(), 1003);
}

// Separates a reply that is not JSON, which returns false, from valid JSON without a softList,
// which counts as success. Neither changes the matches gathered so far.
TEST_F(SoftInfoReplyTest, RepliesThatCannotBeMerged) {
  std::u16string result = u"{\"softList\":[{\"softid\":5}]}";
  EXPECT_FALSE(api_.SendSoftInfoBatch(u"not json", result));
  EXPECT_EQ(result, u"{\"softList\":[{\"softid\":5}]}");
  // A reply without matches keeps the list.
  EXPECT_TRUE(api_.SendSoftInfoBatch(u"{\"status\":\"SUCCESS\"}", result));
  EXPECT_EQ(result, u"{\"softList\":[{\"softid\":5}]}");
  // A result text that does not parse starts afresh.
  result = u"garbage";
  EXPECT_TRUE(api_.SendSoftInfoBatch(u"{\"softList\":[{\"softid\":6}]}", result));
  PvJsonEx::Document merged;
  ASSERT_TRUE(merged.Parse(result));
  ASSERT_EQ(merged[u"softList"].Size(), 1u);
  EXPECT_EQ(merged[u"softList"][0u][u"softid"].GetInt64(), 6);
}

// The echo must return the same text after conversion to UTF-8 and back. The two failures are of
// different kinds, a request the server turns down and a connection that is refused, and both
// leave the reply as it was.
TEST_F(SoftWebApiTest, PostJsonSpeaksUtf8AndKeepsTheReplyOnFailure) {
  std::u16string body = u"{\"msg\":\"没有主程序 ✓\"}";
  std::u16string reply;
  ASSERT_TRUE(api_.PostJson(os::Utf8ToUtf16(server_.base_url() + "/_test/echo"), body, reply));
  EXPECT_EQ(reply, body);
  reply = u"kept";
  EXPECT_FALSE(api_.PostJson(os::Utf8ToUtf16(server_.base_url() + "/_test/status/200"), body, reply));  // GET only
  EXPECT_FALSE(api_.PostJson(os::Utf8ToUtf16(testsupport::RefusedOrigin() + "/"), body, reply));
  EXPECT_EQ(reply, u"kept");
}

TEST_F(SoftWebApiTest, KeywordIsSentAsEncodedUtf8) {
  std::size_t before = Records().size();
  std::u16string reply;
  ASSERT_TRUE(api_.SearchSoftItems(u"墨光 Text 编辑&x", reply));
  std::vector<Json::Value> searches = Received("GetSoftSearchItems", before);
  ASSERT_EQ(searches.size(), 1u);
  // The raw target is compared as well as the decoded field: an unencoded "&" would end the
  // keyword and start a new parameter.
  EXPECT_EQ(searches[0]["target"].asString(),
            "/vantleDown/GetSoftSearchItems.jhtml?keyword=%E5%A2%A8%E5%85%89+Text+%E7%BC%96%E8%BE%91%26x"
            "&pageSize=6&pageNo=1");
  EXPECT_EQ(searches[0]["fields"]["keyword"].asString(), "墨光 Text 编辑&x");
  Json::Value answer;
  ASSERT_TRUE(ReadJsoncpp(os::Utf16ToUtf8(reply), answer));
  EXPECT_EQ(answer["keyword"].asString(), "墨光 Text 编辑&x");
  EXPECT_EQ(answer["totalCount"].asInt(), 0);
  EXPECT_TRUE(answer["softwares"].isArray());
}

TEST_F(SoftWebApiTest, SearchFindsCatalogueRows) {
  std::u16string reply;
  ASSERT_TRUE(api_.SearchSoftItems(u"text editor", reply));  // display name, any letter case
  Json::Value answer;
  ASSERT_TRUE(ReadJsoncpp(os::Utf16ToUtf8(reply), answer));
  ASSERT_EQ(answer["totalCount"].asInt(), 1);
  const Json::Value& row = answer["softwares"][0];
  EXPECT_EQ(row["softid"].asInt(), 1001);
  EXPECT_EQ(row["softname"].asString(), "墨光文本编辑器");
  EXPECT_EQ(row["filename"].asString(), "LumenText_setup.exe");
  EXPECT_EQ(row["downurl"].asString(), server_.base_url() + "/installers/LumenText_setup.exe");
  EXPECT_EQ(row["filelogo"].asString(), server_.base_url() + "/quellora/softicon48/1001.png");

  ASSERT_TRUE(api_.SearchSoftItems(u"压缩", reply));  // the name
  ASSERT_TRUE(ReadJsoncpp(os::Utf16ToUtf8(reply), answer));
  // Other rows may match too; only the first one is fixed.
  ASSERT_GE(answer["totalCount"].asInt(), 1);
  EXPECT_EQ(answer["softwares"][0]["softid"].asInt(), 1002);

  // Every program matches an empty keyword; only the first page of 6 comes.
  ASSERT_TRUE(api_.SearchSoftItems(u"", reply));
  ASSERT_TRUE(ReadJsoncpp(os::Utf16ToUtf8(reply), answer));
  EXPECT_EQ(answer["totalCount"].asInt(), 12);
  EXPECT_EQ(answer["softwares"].size(), 6u);
}

// An empty body is a valid report and must still reach the server, so two records are expected.
TEST_F(SoftWebApiTest, MissingMainFileReportsAreRecorded) {
  std::size_t before = Records().size();
  std::u16string reply;
  std::u16string url = GetCatalogueBaseUrl() + u"/vantleDown/reportTarnSoftError.jhtml";
  ASSERT_TRUE(api_.PostJson(url, u"{\"report\":[{\"msg\":\"no main file\",\"softId\":12}]}", reply));
  ASSERT_TRUE(api_.PostJson(url, u"", reply));  // every main file was found
  std::vector<Json::Value> reports = Received("reportTarnSoftError", before);
  ASSERT_EQ(reports.size(), 2u);
  // The outer "report" is the server's record of the parsed body, the inner one the member that
  // was sent.
  EXPECT_EQ(reports[0]["report"]["report"][0]["softId"].asInt(), 12);
  EXPECT_EQ(reports[0]["report"]["report"][0]["msg"].asString(), "no main file");
  EXPECT_EQ(reports[1]["body"].asString(), "");
}

// Uses no fixture, because SetUp would store the address itself and hide whether LoadIdentity
// reads it.
TEST(CatalogueAddress, IsLoadedWithTheIdentity) {
  testsupport::CatalogueServer server;
  ASSERT_TRUE(server.running());
  testsupport::TempPrefix prefix;
  CServerApi& api = CServerApi::Get();
  std::string ini = server.ini_file();
  // The program directory is the ini file's path cut at its last slash, and has to be set before
  // LoadIdentity looks there.
  api.SetProgramDir(os::WindowsPath(ini.substr(0, ini.rfind('/'))));
  api.LoadIdentity();
  EXPECT_EQ(GetCatalogueBaseUrl(), os::Utf8ToUtf16(server.base_url()));
}

}  // namespace
