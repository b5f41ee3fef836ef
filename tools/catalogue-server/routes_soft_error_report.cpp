// "/vantleDown/reportTarnSoftError.jhtml": the programs whose main file a
// client could not find, kept in the record file.
#include <httplib.h>

#include "foundation/jsoncppRead.h"
#include "platform/os/text.h"
#include "tools/catalogue-server/routes.h"
#include "tools/catalogue-server/server_context.h"
#include "tools/catalogue-server/utc_time.h"

void RegisterSoftErrorReportRoutes(httplib::Server& server, ServerContext& context) {
  server.Post("/vantleDown/reportTarnSoftError.jhtml", [&context](const httplib::Request& request,
                                                                   httplib::Response& response) {
    Json::Value record;
    record["service"] = "reportTarnSoftError";
    record["received"] = RecordTime();
    Json::Value report;
    // A client that placed every program sends an empty body.
    if (ReadJsoncpp(request.body, report))
      record["report"] = report;
    else
      record["body"] = os::Utf16ToUtf8(os::Utf8ToUtf16(request.body));  // valid UTF-8 in the record
    context.recorder->Append(record);
    response.set_content(R"({"status":"SUCCESS"})", "application/json");
  });
}
