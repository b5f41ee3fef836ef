// "/vantleDown/GetSoftInfo.jhtml": the programs a client found installed,
// matched with the demo catalogue by registry key path or display name.
#include <httplib.h>

#include "foundation/jsoncppRead.h"
#include "tools/catalogue-server/demo_catalogue.h"
#include "tools/catalogue-server/routes.h"
#include "tools/catalogue-server/server_context.h"
#include "tools/catalogue-server/utc_time.h"

namespace {

// The registry path decides first, and the display name is tried only when that fails. Empty
// values from the client are skipped, otherwise a program without a path would match a catalogue
// entry without one. The client's display name may equal either the entry's display name or its
// plain name.
bool Matches(const Json::Value& software, const Json::Value& program) {
  std::string reg = JsoncppString(program, "reg");
  if (!reg.empty() && SameTextNoCase(reg, JsoncppString(software, "reg"))) return true;
  std::string name = JsoncppString(program, "displayName");
  return !name.empty() &&
         (SameTextNoCase(name, JsoncppString(software, "displayName")) || SameTextNoCase(name, JsoncppString(software, "name")));
}

// The catalogue's facts about the program, with what the client reported of
// its installed copy.
Json::Value ReplyEntry(const httplib::Request& request, const Json::Value& software, const Json::Value& program) {
  Json::Value entry;
  for (const char* member : {"version", "name", "displayName", "shortcomment", "mainFilename"})
    entry[member] = JsoncppString(software, member);
  // A member that is missing or no int is sent as 0, so these three are numbers in every entry.
  for (const char* member : {"softid", "versionid", "status"})
    entry[member] = software[member].isInt() ? software[member].asInt() : 0;
  entry["logo"] = SiteAddress(request, JsoncppString(software, "logo"));
  for (const char* member : {"reg", "displayVersion", "installLocation", "displayIcon"})
    entry[member] = JsoncppString(program, member);
  return entry;
}

}  // namespace

// The catalogue is loaded once, at registration, and the route keeps its own copy; a later change
// to the demo folder does not show in the replies.
void RegisterSoftInfoRoutes(httplib::Server& server, ServerContext& context) {
  Json::Value softwares = LoadDemoSoftwares(context.options.demo_dir);
  server.Post("/vantleDown/GetSoftInfo.jhtml",
              [&context, softwares](const httplib::Request& request, httplib::Response& response) {
                Json::Value posted;
                if (!ReadJsoncpp(request.body, posted) || !posted.isObject()) {
                  response.status = 400;
                  response.set_content(R"({"status":"FAILED","msg":"the body is no JSON object"})", "application/json");
                  return;
                }
                Json::Value record;
                record["service"] = "GetSoftInfo";
                record["received"] = RecordTime();
                record["request"] = posted;
                // Recorded before the matching, so a request that matches nothing is kept too.
                context.recorder->Append(record);

                Json::Value matched(Json::arrayValue);
                // A missing "softList" becomes null, fails the array test and gives an empty list
                // in the reply, not an error.
                const Json::Value programs = posted.get("softList", Json::Value());
                if (programs.isArray()) {
                  for (const Json::Value& program : programs) {
                    for (const Json::Value& software : softwares) {
                      if (!Matches(software, program)) continue;
                      matched.append(ReplyEntry(request, software, program));
                      // The first matching entry wins, so a program gives at most one reply entry
                      // and the reply keeps the client's order.
                      break;
                    }
                  }
                }
                Json::Value reply;
                reply["softList"] = matched;
                response.set_content(WriteJsoncppCompact(reply), "application/json");
              });
}
