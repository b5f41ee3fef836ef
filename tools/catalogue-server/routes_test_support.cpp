#include <httplib.h>

#include <string>

#include "tools/catalogue-server/routes.h"
#include "tools/catalogue-server/server_context.h"

void RegisterTestSupportRoutes(httplib::Server& server, ServerContext&) {
  server.Get(R"(/_test/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    response.status = std::stoi(request.matches[1]);
    response.set_content("status " + std::string(request.matches[1]) + "\n", "text/plain");
  });
  // /_test/redirect/N answers with a redirect to N-1; 0 is the final page,
  // or, with "?to=<address>", one more redirect to that address.
  server.Get(R"(/_test/redirect/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    int hops = std::stoi(request.matches[1]);
    std::string to = request.get_param_value("to");
    if (hops <= 0) {
      if (to.empty())
        response.set_content("arrived\n", "text/plain");
      else
        response.set_redirect(to);
      return;
    }
    std::string next = "/_test/redirect/" + std::to_string(hops - 1);
    if (!to.empty()) next += "?to=" + httplib::detail::encode_query_param(to);
    response.set_redirect(next);
  });
  // Answers a POST with its body.
  server.Post("/_test/echo", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(request.body, "application/octet-stream");
  });
}
