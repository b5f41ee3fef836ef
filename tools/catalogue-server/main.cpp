// The local catalogue: the signed client API, the catalogue's pages and
// services, over HTTPS on 127.0.0.1 with a CA of its own.
#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdio>
#include <string>

#include "platform/log/log.h"
#include "platform/os/files.h"
#include "tools/catalogue-server/options.h"
#include "tools/catalogue-server/program_settings.h"
#include "tools/catalogue-server/routes.h"
#include "tools/catalogue-server/server_context.h"

namespace {

constexpr std::size_t kWorkers = 32;
constexpr time_t kReadTimeoutSeconds = 5;
constexpr time_t kWriteTimeoutSeconds = 10;
constexpr time_t kKeepAliveSeconds = 5;
// A client's series of requests (a scan's batches, icons, a page's files)
// goes over one connection.
constexpr std::size_t kKeepAliveRequests = 1000;
// Clients opening several connections at once (the browser, parallel
// downloads) must never lose a SYN to a full queue (a 1 s retransmit).
constexpr int kListenBacklog = 512;

void RegisterAllRoutes(httplib::Server& server, ServerContext& context) {
  RegisterSignedApiRoutes(server, context);
  // They answer whatever status they are asked for, 0 and 1000 included: a
  // server for people never has them.
  if (context.options.test_routes) {
    RegisterTestSupportRoutes(server, context);
    RegisterDownloadTestRoutes(server, context);
  }
  RegisterSoftInfoRoutes(server, context);
  RegisterSoftSearchRoutes(server, context);
  RegisterSoftErrorReportRoutes(server, context);
  RegisterQuestionRoutes(server, context);
  RegisterPageVisitRoutes(server, context);
  RegisterDiscoveryRoutes(server, context);
  RegisterStaticRoutes(server, context);
  server.set_pre_routing_handler([&context](const httplib::Request& request, httplib::Response&) {
    for (const auto& watch : context.request_watchers) watch(request);
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

}  // namespace

int main(int argc, char** argv) {
  ServerContext context;
  bool help = false;
  if (!ParseServerOptions(argc, argv, context.options, help)) {
    if (help) std::fputs(ServerUsage().c_str(), stdout);
    return help ? 0 : 2;
  }
  if (!EnsureServerKeys(context.options.data_dir, context.keys)) return 1;
  Recorder recorder(context.options.data_dir + "/records.jsonl");
  context.recorder = &recorder;

  httplib::SSLServer server(context.keys.cert_file.c_str(), context.keys.key_file.c_str());
  if (!server.is_valid()) {
    logkit::Error("catalogue-server: the TLS set-up failed");
    return 1;
  }
  // Each connection holds a worker while it lasts: a browser's keep-alive
  // connections, several large downloads and clients that connect and say
  // nothing must not starve the rest. A client silent for a read time-out
  // (the TLS hand-shake included) loses its connection and frees its worker.
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  server.set_read_timeout(kReadTimeoutSeconds, 0);
  server.set_write_timeout(kWriteTimeoutSeconds, 0);
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  server.set_keep_alive_max_count(kKeepAliveRequests);
  // A reply's head and body go out as separate TLS records: without
  // TCP_NODELAY the body waits for the client's delayed ACK (~40 ms a
  // request). Accepted connections inherit it from the listening socket.
  server.set_tcp_nodelay(true);
  int listening = -1;
  server.set_socket_options([&listening](socket_t sock) {
    httplib::default_socket_options(sock);
    int yes = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    listening = sock;
  });
  RegisterAllRoutes(server, context);

  int port = context.options.port;
  if (port == 0) {
    port = server.bind_to_any_port(context.options.address);
  } else if (!server.bind_to_port(context.options.address, port)) {
    port = -1;
  }
  if (port <= 0) {
    logkit::Error("catalogue-server: cannot listen on {}:{}", context.options.address, context.options.port);
    return 1;
  }
  // The library listens with a backlog of 5; listening again sets ours.
  if (listening < 0 || ::listen(listening, kListenBacklog) != 0) {
    logkit::Error("catalogue-server: cannot set the listen backlog");
    return 1;
  }
  std::string base_url = "https://" + context.options.address + ":" + std::to_string(port);
  if (!WriteProgramSettings(context, base_url)) return 1;
  if (!context.options.port_file.empty() &&
      !os::WriteHostFileAtomically(context.options.port_file, std::to_string(port) + "\n")) {
    logkit::Error("catalogue-server: cannot write the port file {}", context.options.port_file);
    return 1;
  }
  std::printf("catalogue-server: listening on %s (data %s)\n", base_url.c_str(), context.options.data_dir.c_str());
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
