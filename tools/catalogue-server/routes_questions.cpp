// The feedback window's common questions, from the demo folder's
// "questions/questions.json" ({"categories": [{"id", "name", "questions":
// [{"title", "content"}]}]}), read at each request:
// "/harnwick/QuestionCatList.jhtml?siteId=..." answers {"list": [{"id",
// "name"}]}, "/harnwick/getQuestionWithCat.jhtml?catId=N" answers {"list":
// [{"title", "content"}]} of that category (empty for an unknown one).
#include <httplib.h>

#include <string>

#include "foundation/jsoncppRead.h"
#include "platform/os/files.h"
#include "tools/catalogue-server/routes.h"
#include "tools/catalogue-server/server_context.h"

namespace {

Json::Value DemoCategories(const std::string& demo_dir) {
  std::string text;
  Json::Value root;
  if (!os::ReadWholeHostFile(demo_dir + "/questions/questions.json", text) || !ReadJsoncpp(text, root) ||
      !root.isObject() || !root["categories"].isArray())
    return Json::Value(Json::arrayValue);
  return root["categories"];
}

void Answer(httplib::Response& response, const Json::Value& list) {
  Json::Value reply(Json::objectValue);
  reply["list"] = list;
  response.set_content(WriteJsoncppCompact(reply), "application/json; charset=utf-8");
}

}  // namespace

void RegisterQuestionRoutes(httplib::Server& server, ServerContext& context) {
  auto categories = [&context](const httplib::Request&, httplib::Response& response) {
    Json::Value list(Json::arrayValue);
    for (const Json::Value& category : DemoCategories(context.options.demo_dir)) {
      Json::Value entry;
      entry["id"] = category["id"];
      entry["name"] = category["name"];
      list.append(entry);
    }
    Answer(response, list);
  };
  auto questions = [&context](const httplib::Request& request, httplib::Response& response) {
    std::string wanted = request.get_param_value("catId");
    Json::Value list(Json::arrayValue);
    for (const Json::Value& category : DemoCategories(context.options.demo_dir))
      if (category["id"].isIntegral() && std::to_string(category["id"].asInt64()) == wanted)
        list = category["questions"];
    Answer(response, list);
  };
  // The program posts an empty JSON body; a browser asks with GET.
  server.Post("/harnwick/QuestionCatList.jhtml", categories);
  server.Get("/harnwick/QuestionCatList.jhtml", categories);
  server.Post("/harnwick/getQuestionWithCat.jhtml", questions);
  server.Get("/harnwick/getQuestionWithCat.jhtml", questions);
}
