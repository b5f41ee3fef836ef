// The download engine's launcher: becomes the system's aria2c with the
// arguments it was given. argv[0] stays "lbrDownLoad.exe", so that process
// snapshots list the engine under the name the program looks for.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "platform/os/settings.h"

int main(int argc, char** argv) {
  std::string engine = os::Setting("aria2c", "aria2c");
  std::vector<char*> args(argv, argv + argc);
  static char name[] = "lbrDownLoad.exe";
  if (args.empty()) args.push_back(name);
  args[0] = name;
  args.push_back(nullptr);
  execvp(engine.c_str(), args.data());
  logkit::Error("lbrDownLoad.exe: cannot run {}: {}", engine, std::strerror(errno));
  return 127;
}
