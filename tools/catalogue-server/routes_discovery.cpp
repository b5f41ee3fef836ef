// The search box's pages: "/quellora/hotword2023.json", the demo catalogue's
// hot-word configuration (demo/catalogue/, beside the programs, so that the
// static files do not answer for it) with its icon paths made full addresses
// of this server, and "/quellora/search.jhtml", the search results page
// (demo/quellora/search.html, whose script asks the search service for the
// keyword of its address).
#include <httplib.h>

#include <fstream>
#include <sstream>

#include "foundation/jsoncppRead.h"
#include "platform/log/log.h"
#include "tools/catalogue-server/demo_catalogue.h"
#include "tools/catalogue-server/routes.h"
#include "tools/catalogue-server/server_context.h"

namespace {

bool ReadDemoFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream bytes;
  bytes << in.rdbuf();
  text = bytes.str();
  return true;
}

void FillInSiteAddresses(const httplib::Request& request, Json::Value& list) {
  if (!list.isArray()) return;
  for (Json::Value& entry : list) {
    if (!entry.isObject()) continue;
    for (const char* member : {"logo", "sublogo"})
      if (entry[member].isString()) entry[member] = SiteAddress(request, entry[member].asString());
  }
}

}  // namespace

void RegisterDiscoveryRoutes(httplib::Server& server, ServerContext& context) {
  std::string catalogue = context.options.demo_dir + "/catalogue/";
  std::string folder = context.options.demo_dir + "/quellora/";
  server.Get("/quellora/hotword2023.json", [catalogue](const httplib::Request& request, httplib::Response& response) {
    std::string text;
    Json::Value config;
    if (!ReadDemoFile(catalogue + "hotword2023.json", text) || !ReadJsoncpp(text, config)) {
      logkit::Warn("catalogue-server: {}hotword2023.json is missing or malformed", catalogue);
      response.status = 404;
      return;
    }
    FillInSiteAddresses(request, config["jrrs"]);
    FillInSiteAddresses(request, config["djdzy"]);
    response.set_content(WriteJsoncppCompact(config), "application/json");
  });
  server.Get("/quellora/search.jhtml", [folder](const httplib::Request&, httplib::Response& response) {
    std::string page;
    if (!ReadDemoFile(folder + "search.html", page)) {
      response.status = 404;
      return;
    }
    response.set_content(page, "text/html; charset=utf-8");
  });
}
