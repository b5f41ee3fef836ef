#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/log/log.h"
#include "tools/catalogue-server/demo_catalogue.h"
#include "tools/catalogue-server/installer_sizes.h"
#include "tools/catalogue-server/routes.h"
#include "tools/catalogue-server/server_context.h"

namespace {

// Large enough that a big installer costs few writes, small enough that many
// downloads at once keep little in memory.
constexpr std::size_t kChunk = 256 * 1024;

// A paced installer is sent in parts this far apart, so a client's progress
// moves in small, even steps.
constexpr std::chrono::milliseconds kPartInterval{100};

// When each part of a paced file leaves: part k, of `part_size` bytes, not
// before start + k intervals. A file of fewer bytes than parts has parts of
// one byte, and is sent sooner.
struct PartSchedule {
  std::size_t part_size = 1;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  PartSchedule(std::size_t length, int seconds) {
    std::size_t parts = std::max<std::size_t>(1, static_cast<std::size_t>(seconds) * 1000 / kPartInterval.count());
    part_size = std::max<std::size_t>(1, (length + parts - 1) / parts);
  }
  // Waits for the part that holds byte `offset`; the bytes left in it.
  std::size_t WaitForPartOf(std::size_t offset) const {
    std::this_thread::sleep_until(start + (offset / part_size) * kPartInterval);
    return part_size - offset % part_size;
  }
};

std::string ContentType(const std::string& path) {
  static const std::map<std::string, std::string> kTypes = {
      {"html", "text/html; charset=utf-8"}, {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript"},           {"css", "text/css"},
      {"json", "application/json"},        {"txt", "text/plain; charset=utf-8"},
      {"png", "image/png"},                {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},              {"gif", "image/gif"},
      {"svg", "image/svg+xml"},            {"ico", "image/x-icon"},
      {"webp", "image/webp"}};
  std::size_t dot = path.find_last_of('.');
  std::size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "application/octet-stream";
  auto found = kTypes.find(path.substr(dot + 1));
  return found == kTypes.end() ? "application/octet-stream" : found->second;
}

// The request path as a file below the demo folder; empty for a path that
// would leave it (a ".." segment) or names no regular file. A folder serves
// its index.html.
std::string FileOfRequest(const std::string& root, const std::string& request_path) {
  if (request_path.empty() || request_path[0] != '/') return {};
  std::size_t start = 1;
  while (start <= request_path.size()) {
    std::size_t end = request_path.find('/', start);
    if (end == std::string::npos) end = request_path.size();
    if (request_path.compare(start, end - start, "..") == 0) return {};
    start = end + 1;
  }
  std::string path = root + request_path;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (path.back() != '/') path += '/';
    path += "index.html";
  }
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return path;
}

// Every program of the demo catalogue has its page at "/quellora/<softid>.html";
// they are one page, which reads the softid from its address.
std::set<std::string> ProgramPagePaths(const std::string& root) {
  std::set<std::string> paths;
  for (const Json::Value& soft : LoadDemoSoftwares(root))
    if (soft.isObject() && soft["softid"].isIntegral())
      paths.insert("/quellora/" + std::to_string(soft["softid"].asInt64()) + ".html");
  return paths;
}

constexpr char kInstallers[] = "/installers/";

// The bytes of a served file from `offset`: the file's own, then (past its
// end) the padding, zero bytes made as they are asked for.
bool SendPart(int descriptor, std::size_t file_size, std::size_t offset, std::size_t length, httplib::DataSink& sink) {
  std::string buffer(std::min(length, kChunk), '\0');
  if (offset < file_size) {
    ssize_t got = ::pread(descriptor, buffer.data(), std::min(buffer.size(), file_size - offset), static_cast<off_t>(offset));
    if (got <= 0) return false;
    buffer.resize(static_cast<std::size_t>(got));
  }
  return sink.write(buffer.data(), buffer.size());
}

}  // namespace

// Files are streamed from disk in chunks as the client takes them, never read
// whole first: a large installer starts at once and costs no more memory than
// a small one, and HEAD answers the length without reading anything. A demo
// installer is sent at the size of its catalogue record, padded after the
// script (which ends before the padding, so it runs as it is). With
// --installer-seconds the demo installers arrive slowly enough to watch.
void RegisterStaticRoutes(httplib::Server& server, ServerContext& context) {
  std::string root = context.options.demo_dir;
  struct stat st;
  if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    logkit::Warn("catalogue-server: the demo folder {} does not exist; no static files", root);
    return;
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::set<std::string> program_pages = ProgramPagePaths(root);
  InstallerSizes sizes(LoadDemoSoftwares(root));
  const int installer_seconds = context.options.installer_seconds;
  server.Get(R"(/.*)", [root, program_pages, sizes, installer_seconds](const httplib::Request& request,
                                                                       httplib::Response& response) {
    std::string path = program_pages.count(request.path) ? root + "/quellora/soft.html" : FileOfRequest(root, request.path);
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat file;
    if (fd < 0 || ::fstat(fd, &file) != 0) {
      if (fd >= 0) ::close(fd);
      response.status = 404;
      response.set_content("not found\n", "text/plain");
      return;
    }
    auto descriptor = std::make_shared<int>(fd);
    const std::size_t file_size = static_cast<std::size_t>(file.st_size);
    const bool installer = request.path.rfind(kInstallers, 0) == 0;
    const std::size_t length =
        installer ? std::max<std::size_t>(file_size, sizes.Of(request.path.substr(sizeof kInstallers - 1))) : file_size;
    // A whole installer only: a range is sent as before, and a HEAD sends
    // nothing.
    std::shared_ptr<PartSchedule> schedule;
    if (installer_seconds > 0 && request.method == "GET" && request.ranges.empty() && installer)
      schedule = std::make_shared<PartSchedule>(length, installer_seconds);
    response.set_content_provider(
        length, ContentType(path),
        [descriptor, file_size, schedule](std::size_t offset, std::size_t wanted, httplib::DataSink& sink) {
          if (schedule) wanted = std::min(wanted, schedule->WaitForPartOf(offset));
          return SendPart(*descriptor, file_size, offset, wanted, sink);
        },
        [descriptor](bool) { ::close(*descriptor); });
  });
}
