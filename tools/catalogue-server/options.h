// Command-line options of the catalogue server.
#pragma once

#include <string>

struct ServerOptions {
  std::string data_dir;      // keys, certificates, the record file
  std::string address = "127.0.0.1";
  int port = 8443;           // 0 picks a free port
  std::string port_file;     // when set, the port actually bound is written here
  std::string demo_dir;      // static files
  std::string ini_file;      // the product ini whose [services] the server writes; empty: none
  int offered_version = 0;   // the program version /client/queryversion offers
  bool test_routes = false;  // the "/_test/..." routes, for test runs only
  int installer_seconds = 0; // a GET of an installer is spread over this long; 0: full speed
};

// Parses argv; false (with a message on standard error) on a bad option.
// `--help` prints the usage and also returns false, setting `help`.
bool ParseServerOptions(int argc, char** argv, ServerOptions& options, bool& help);
std::string ServerUsage();
