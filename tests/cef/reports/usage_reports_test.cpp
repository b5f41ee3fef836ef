// Every report kind's detail, sent to the catalogue server and read back from
// its records: valid JSON holding the names as they were, whatever code-page
// bytes the names become (運, 誠 and 錦 end in 0x5C, a backslash, in code
// page 936).
#include <gtest/gtest.h>

#include <functional>

#include "cef/aria2/engine_report.h"
#include "cef/discovery/search_list_form.h"
#include "cef/downloads/download_messages.h"
#include "cef/uninstall/uninstall_run.h"
#include "foundation/jsoncppRead.h"
#include "platform/os/text.h"
#include "tests/foundation/server_fixture.h"

namespace {

struct Kind {
  const char* what;
  int type_id;
  // The detail of a report about `name`.
  std::function<std::string(const std::string& name)> detail;
  const char* name_member;
  Json::Value expected;  // further members and their values
};

std::string TaskJson(const std::string& name) {
  Json::Value task(Json::objectValue);
  task["softid"] = 31;
  task["softname"] = name;
  task["filename"] = name + ".exe";
  return WriteJsoncppCompact(task);
}

Json::Value Members(const std::string& json) {
  Json::Value value;
  ReadJsoncpp(json, value);
  return value;
}

class UsageReports : public testsupport::ServerTest {};

TEST_F(UsageReports, EveryKindArrivesAsJsonWithItsNames) {
  const Kind kinds[] = {
      {"download", 7,
       [](const std::string& name) { return BuildDownloadReport(os::Utf8ToUtf16(TaskJson(name)), 1, 0, u"download_success"); },
       "softName", Members(R"({"softId":31,"source":"1","downStatus":1,"installStatus":0,"msg":"download_success"})")},
      {"install", 7,
       [](const std::string& name) { return BuildDownloadReport(os::Utf8ToUtf16(TaskJson(name)), 0, 2, u"install error 2"); },
       "softName", Members(R"({"softId":31,"downStatus":0,"installStatus":2,"msg":"install error 2"})")},
      {"uninstall", 10, [](const std::string& name) { return BuildUninstallReport(os::Utf8ToUtf16(name), 1, "uninstall_success"); },
       "softName", Members(R"({"installStatus":1,"msg":"uninstall_success"})")},
      {"clean", 10, [](const std::string& name) { return BuildUninstallReport(os::Utf8ToUtf16(name), 2, "clean_error"); },
       "softName", Members(R"({"installStatus":2,"msg":"clean_error"})")},
      {"engine", 7,
       [](const std::string& name) {
         Json::Value task = Members(TaskJson(name));
         return aria2::BuildReport(task, 0, 1, "install_success");
       },
       "softName", Members(R"({"softId":31,"source":"1","downStatus":0,"installStatus":1,"msg":"install_success"})")},
      {"search", 6, [](const std::string& name) { return discovery::SearchEventDetail(os::Utf8ToUtf16(name), 3); },
       "keyword", Members(R"({"count":3})")},
  };
  const std::string names[] = {"運行庫", "誠品", "錦鯉工具", "Lumen Text Editor", "quote \" and \\ back"};

  std::size_t sent = 0;
  for (const Kind& kind : kinds)
    for (const std::string& name : names) {
      CServerApi::Get().ReportLog(kind.type_id, 0, kind.detail(name), false);
      ++sent;
    }
  std::vector<Json::Value> records = Records(sent);
  ASSERT_EQ(records.size(), sent);

  // Every detail is JSON as the server reads it (in the system code page).
  std::vector<std::pair<std::string, Json::Value>> details;  // type id, detail
  for (const Json::Value& record : records) {
    const Json::Value& fields = record["fields"];
    Json::Value detail;
    EXPECT_TRUE(ReadJsoncpp(fields["detail"].asString(), detail) && detail.isObject())
        << "not JSON: " << fields["detail"].asString();
    details.emplace_back(fields["etid"].asString(), detail);
  }
  // The events arrive in any order; each is found by its kind and name.
  for (const Kind& kind : kinds)
    for (const std::string& name : names) {
      int found = 0;
      for (const auto& [type_id, detail] : details) {
        if (type_id != std::to_string(kind.type_id) || detail[kind.name_member] != name) continue;
        bool same = true;
        for (const std::string& member : kind.expected.getMemberNames()) same = same && detail[member] == kind.expected[member];
        found += same;
      }
      EXPECT_EQ(found, 1) << kind.what << " of " << name;
    }
}

}  // namespace
