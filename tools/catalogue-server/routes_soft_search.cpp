// "/vantleDown/GetSoftSearchItems.jhtml": one page of the demo catalogue's
// programs whose name, display name or short comment holds the keyword.
#include <httplib.h>

#include <algorithm>
#include <charconv>

#include "foundation/jsoncppRead.h"
#include "tools/catalogue-server/demo_catalogue.h"
#include "tools/catalogue-server/routes.h"
#include "tools/catalogue-server/server_context.h"
#include "tools/catalogue-server/utc_time.h"

namespace {

// Reads a whole decimal number or takes the fallback, then clamps to low..high. For a page size
// (fallback 6, range 1 to 100), "12" gives 12, "12x" gives 6, "500" gives 100 and "0" gives 1.
int NumberParam(const httplib::Request& request, const char* name, int fallback, int low, int high) {
  std::string text = request.get_param_value(name);
  int value = fallback;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it can't use and still reports success, so the end is
  // compared too; a number too large for int sets ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) value = fallback;
  return std::clamp(value, low, high);
}

bool Found(const Json::Value& software, const std::string& keyword) {
  for (const char* member : {"name", "displayName", "shortcomment"})
    if (ContainsNoCase(JsoncppString(software, member), keyword)) return true;
  return false;
}

// What a row of the client's search list reads.
Json::Value Row(const httplib::Request& request, const Json::Value& software) {
  Json::Value row;
  row["softid"] = software["softid"].isInt() ? software["softid"].asInt() : 0;
  row["softname"] = JsoncppString(software, "name");
  row["filename"] = JsoncppString(software, "filename");
  row["downurl"] = SiteAddress(request, "/installers/" + JsoncppString(software, "filename"));
  row["filelogo"] = SiteAddress(request, JsoncppString(software, "logo"));
  return row;
}

}  // namespace

// The catalogue is read once here and copied into the handler, which serves POST and GET alike.
void RegisterSoftSearchRoutes(httplib::Server& server, ServerContext& context) {
  Json::Value softwares = LoadDemoSoftwares(context.options.demo_dir);
  auto search = [&context, softwares](const httplib::Request& request, httplib::Response& response) {
    std::string keyword = request.get_param_value("keyword");
    int page_size = NumberParam(request, "pageSize", 6, 1, 100);
    int page_no = NumberParam(request, "pageNo", 1, 1, 1000000);

    Json::Value record;
    record["service"] = "GetSoftSearchItems";
    record["received"] = RecordTime();
    record["target"] = request.target;  // as sent, before decoding
    record["fields"]["keyword"] = keyword;
    // The numbers are recorded as used, after fallback and clamping; the target above keeps what
    // was sent.
    record["fields"]["pageSize"] = page_size;
    record["fields"]["pageNo"] = page_no;
    context.recorder->Append(record);

    Json::Value rows(Json::arrayValue);
    // Matches are counted from 0: page 3 of size 6 starts at 12 and holds matches 12 to 17.
    long long first = static_cast<long long>(page_no - 1) * page_size;
    int total = 0;
    for (const Json::Value& software : softwares) {
      if (!Found(software, keyword)) continue;
      if (total >= first && total < first + page_size) rows.append(Row(request, software));
      // Counts matches outside the page as well, so totalCount is the full number, even for a page
      // past the end, whose list is empty.
      ++total;
    }
    Json::Value reply;
    reply["keyword"] = keyword;
    reply["totalCount"] = total;
    reply["softwares"] = rows;
    response.set_content(WriteJsoncppCompact(reply), "application/json");
  };
  server.Post("/vantleDown/GetSoftSearchItems.jhtml", search);
  server.Get("/vantleDown/GetSoftSearchItems.jhtml", search);
}
