#include <httplib.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "tools/catalogue-server/routes.h"
#include "tools/catalogue-server/server_context.h"

namespace {

// The connections clients opened, known by the client's address and port,
// and the requests each path got over them, so that tests see whether a
// client kept its connection.
struct ConnectionCount {
  using Connection = std::pair<std::string, int>;
  struct Seen {
    std::set<Connection> connections;
    long long requests = 0;
  };
  std::mutex lock;
  Seen all;
  std::map<std::string, Seen> by_path;
};

std::string SeenJson(const ConnectionCount::Seen& seen) {
  return "{\"connections\":" + std::to_string(seen.connections.size()) + ",\"requests\":" + std::to_string(seen.requests) +
         "}";
}

}  // namespace

void RegisterTestSupportRoutes(httplib::Server& server, ServerContext& context) {
  auto count = std::make_shared<ConnectionCount>();
  context.request_watchers.push_back([count](const httplib::Request& request) {
    ConnectionCount::Connection connection{request.remote_addr, request.remote_port};
    std::lock_guard<std::mutex> hold(count->lock);
    for (ConnectionCount::Seen* seen : {&count->all, &count->by_path[request.path]}) {
      seen->connections.insert(connection);
      ++seen->requests;
    }
  });
  // /_test/connections[?path=P]: {"connections":N,"requests":M} since the
  // last reset, of all requests (this one included) or of those of path P.
  server.Get("/_test/connections", [count](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard<std::mutex> hold(count->lock);
    std::string path = request.get_param_value("path");
    response.set_content(SeenJson(path.empty() ? count->all : count->by_path[path]), "application/json");
  });
  server.Get("/_test/connections/reset", [count](const httplib::Request&, httplib::Response& response) {
    std::lock_guard<std::mutex> hold(count->lock);
    count->all = {};
    count->by_path.clear();
    response.set_content("{}", "application/json");
  });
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
