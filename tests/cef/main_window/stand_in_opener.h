// A stand-in for the desktop's opener (the OS layer's setting "opener") for
// one test: it records each address or file it is given, one a line.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/settings.h"
#include "tests/support/script_files.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class StandInOpener {
 public:
  StandInOpener() {
    WriteScript(script_, "printf '%s\\n' \"$1\" >> '" + record_ + "'");
    chmod(script_.c_str(), 0755);
    os::OverrideSetting("opener", script_);
  }
  ~StandInOpener() { os::OverrideSetting("opener", std::string("xdg-open")); }
  StandInOpener(const StandInOpener&) = delete;
  StandInOpener& operator=(const StandInOpener&) = delete;

  std::vector<std::string> Opened() const {
    return std::filesystem::exists(record_) ? ReadLines(record_) : std::vector<std::string>();
  }

 private:
  TempDir dir_;
  std::string script_ = dir_ / "opener";
  std::string record_ = dir_ / "opened";
};

}  // namespace testsupport
