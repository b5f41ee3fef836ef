#include "tools/catalogue-server/options.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include "platform/os/paths.h"

std::string ServerUsage() {
  return "usage: catalogue-server [options]\n"
         "  --data DIR        keys, certificates and the record file (default: catalogue-data beside the program)\n"
         "  --port N          port to listen on, 0 picks a free one (default 8443)\n"
         "  --address A       address to listen on (default 127.0.0.1)\n"
         "  --port-file FILE  write the bound port to FILE once listening\n"
         "  --demo DIR        folder of the static catalogue files (default: the source tree's demo/)\n"
         "  --ini FILE        product ini whose [services] keys are written (default: Orlenmark.ini beside the program)\n"
         "  --no-ini          write no ini\n"
         "  --offer-version N program version that /client/queryversion offers (default 0: none)\n"
         "  --test-routes     also serve the test routes under /_test/ (for test runs only)\n"
         "  --installer-seconds S\n"
         "                    send each download of a file under /installers/ in equal parts over about S\n"
         "                    seconds, as a slow line would (default 0: full speed)\n";
}

namespace {

bool ParseNumber(std::string_view text, int& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool ParseServerOptions(int argc, char** argv, ServerOptions& options, bool& help) {
  help = false;
  std::string exe_dir = os::ExecutableHostDir();
  options.data_dir = exe_dir + "/catalogue-data";
  options.ini_file = exe_dir + "/Orlenmark.ini";
  options.demo_dir = OM_DEMO_DIR;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string text;
    bool ok = true;
    if (arg == "--help" || arg == "-h") {
      help = true;
      return false;
    } else if (arg == "--data") {
      ok = value(options.data_dir);
    } else if (arg == "--address") {
      ok = value(options.address);
    } else if (arg == "--port") {
      ok = value(text) && ParseNumber(text, options.port) && options.port >= 0 && options.port < 65536;
    } else if (arg == "--port-file") {
      ok = value(options.port_file);
    } else if (arg == "--demo") {
      ok = value(options.demo_dir);
    } else if (arg == "--ini") {
      ok = value(options.ini_file);
    } else if (arg == "--no-ini") {
      options.ini_file.clear();
    } else if (arg == "--test-routes") {
      options.test_routes = true;
    } else if (arg == "--installer-seconds") {
      ok = value(text) && ParseNumber(text, options.installer_seconds) && options.installer_seconds >= 0;
    } else if (arg == "--offer-version") {
      ok = value(text) && ParseNumber(text, options.offered_version);
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "catalogue-server: bad option %s\n%s", argv[i], ServerUsage().c_str());
      return false;
    }
  }
  return true;
}
