#include <httplib.h>
#include <json/json.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "tools/catalogue-server/routes.h"
#include "tools/catalogue-server/server_context.h"
#include "tools/catalogue-server/utc_time.h"

namespace {

// The bytes of every test download: byte i is (i * 7) mod 251, so a client's
// file can be checked without the server's copy.
char PatternByte(std::size_t index) { return static_cast<char>((index * 7) % 251); }

std::size_t Param(const httplib::Request& request, const char* name, std::size_t fallback) {
  std::string text = request.get_param_value(name);
  if (text.empty()) return fallback;
  try {
    return static_cast<std::size_t>(std::stoull(text));
  } catch (...) {
    return fallback;
  }
}

// Streams the pattern: `chunk` bytes every `pause_ms`, and, when `drop_after`
// is below `size`, closes the connection once that many bytes are out.
void ServePattern(httplib::Response& response, std::size_t size, std::size_t chunk, std::size_t pause_ms,
                  std::size_t drop_after) {
  response.set_content_provider(
      size, "application/octet-stream",
      [chunk, pause_ms, drop_after](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        if (offset >= drop_after) return false;
        if (pause_ms && offset) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        std::size_t count = std::min({length, chunk, drop_after - offset});
        std::string bytes(count, '\0');
        for (std::size_t i = 0; i < count; ++i) bytes[i] = PatternByte(offset + i);
        return sink.write(bytes.data(), bytes.size());
      });
}

}  // namespace

void RegisterDownloadTestRoutes(httplib::Server& server, ServerContext& context) {
  // /_test/file?size=N: N pattern bytes at full speed.
  server.Get("/_test/file", [](const httplib::Request& request, httplib::Response& response) {
    std::size_t size = Param(request, "size", 1000);
    ServePattern(response, size, 64 * 1024, 0, size);
  });
  // /_test/drip?size=N&chunk=C&ms=M: C bytes every M ms (a slow server).
  server.Get("/_test/drip", [](const httplib::Request& request, httplib::Response& response) {
    std::size_t size = Param(request, "size", 1000);
    ServePattern(response, size, std::max<std::size_t>(1, Param(request, "chunk", 100)), Param(request, "ms", 100),
                 size);
  });
  // /_test/stall/<any path>, GET or POST: a service that holds its clients.
  // It answers 200 at once and then drips 10 bytes every 500 ms of a 10 MB
  // body (about an hour): too fast for the stall rule, and cut by the trickle
  // rule only after its 30 s. Each request is recorded with its path, so a
  // test can point whole services here and see which were asked.
  auto stall = [&context](const httplib::Request& request, httplib::Response& response) {
    Json::Value record;
    record["service"] = "stall";
    record["path"] = request.path;
    record["received"] = RecordTime();
    context.recorder->Append(record);
    constexpr std::size_t kBody = 10 * 1024 * 1024;
    ServePattern(response, kBody, 10, 500, kBody);
  };
  server.Get(R"(/_test/stall/.*)", stall);
  server.Post(R"(/_test/stall/.*)", stall);
  // /_test/drop?size=N&after=K&times=T&key=X: announces N bytes, sends K and
  // closes the connection, for the first T downloads (GET) of key X; later
  // ones get the whole file. Without "times" every download is dropped.
  server.Get("/_test/drop", [](const httplib::Request& request, httplib::Response& response) {
    static std::mutex lock;
    static std::map<std::string, std::size_t> served;
    std::size_t size = Param(request, "size", 1000);
    std::size_t times = Param(request, "times", static_cast<std::size_t>(-1));
    bool drop = true;
    if (request.method != "HEAD") {
      std::lock_guard<std::mutex> guard(lock);
      drop = served[request.get_param_value("key")]++ < times;
    }
    ServePattern(response, size, 64 * 1024, 0, drop ? std::min(size, Param(request, "after", size / 2)) : size);
  });
  // /_test/sized-redirect?to=<path>: a redirect whose own body has a length,
  // so a client that reads the first length of the chain gets it wrong.
  server.Get("/_test/sized-redirect", [](const httplib::Request& request, httplib::Response& response) {
    response.set_redirect(request.get_param_value("to"));
    response.set_content("this redirect is not the file\n", "text/plain");
  });
}
