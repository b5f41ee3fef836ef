// The catalogue pages' visits: every GET of a page (a path ending in '/' or
// ".html") is recorded with its query and the cookies it carried, so that
// tests see what a browser asked for and with which cookies. The request
// goes on to the routes that serve it.
#include <httplib.h>

#include "tools/catalogue-server/routes.h"
#include "tools/catalogue-server/server_context.h"
#include "tools/catalogue-server/utc_time.h"

namespace {

bool IsPagePath(const std::string& path) {
  return !path.empty() && (path.back() == '/' || (path.size() > 5 && path.compare(path.size() - 5, 5, ".html") == 0));
}

}  // namespace

void RegisterPageVisitRoutes(httplib::Server&, ServerContext& context) {
  context.request_watchers.push_back([&context](const httplib::Request& request) {
    if (request.method == "GET" && IsPagePath(request.path)) {
      Json::Value record;
      record["service"] = "page";
      record["received"] = RecordTime();
      record["path"] = request.path;
      std::string query;
      for (const auto& [key, value] : request.params) query += (query.empty() ? "" : "&") + key + (value.empty() ? "" : "=" + value);
      record["query"] = query;
      record["cookie"] = request.get_header_value("Cookie");
      context.recorder->Append(record);
    }
  });
}
