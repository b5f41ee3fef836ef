// What every fuzz driver runs in: a temporary folder of the process's own
// standing for the prefix (C:\) and the program folder, made on first use and
// removed at exit, and services that answer nothing, so that no input ever
// reaches the user's files or the network.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "foundation/serverApi.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"

namespace fuzzing {

class World {
 public:
  static World& Get() {
    static World* world = new World();
    return *world;
  }

  // Host folders: the prefix, and the program folder inside it (C:\P).
  const std::string& prefix() const { return prefix_; }
  std::string program() const { return prefix_ + "/P"; }

  // Writes `bytes` to `host_path`, making its folder.
  static void Write(const std::string& host_path, std::string_view bytes) {
    std::filesystem::create_directories(std::filesystem::path(host_path).parent_path());
    std::ofstream(host_path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Empties a host folder, so that nothing one input left behind (a file
  // moved aside, a saved list) meets the next.
  static void Clear(const std::string& host_folder) {
    std::error_code ignored;
    std::filesystem::remove_all(host_folder, ignored);
    std::filesystem::create_directories(host_folder, ignored);
  }

 private:
  World() {
    std::string pattern = (std::filesystem::temp_directory_path() / "om-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    prefix_ = pattern;
    std::filesystem::create_directories(program());
    os::OverrideSetting("prefix", prefix_);
    os::OverrideSetting("program_dir", program());
    os::OverrideSetting("runtime_dir", prefix_ + "/run");
    os::OverrideSetting("log_level", "fatal");  // inputs are meant to be bad: no lines for them
    // Every service a parser's caller may contact is a closed local port.
    ServiceSettings services = CServerApi::Get().Services();
    services.api_base_url = "https://127.0.0.1:9";
    services.catalogue_base_url = "https://127.0.0.1:9";
    CServerApi::Get().SetServices(services);
    for (const char* proxy : {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY"})
      ::setenv(proxy, "http://127.0.0.1:9", 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    // A driver whose reader starts a worker stops it in an exit handler of
    // its own, registered after this one and so run before it.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(World::Get().prefix_, ignored);
    });
  }

  std::string prefix_;
};

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzzing
