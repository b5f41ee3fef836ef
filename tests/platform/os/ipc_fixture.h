// A private runtime folder for one IPC test, shared with the helper processes
// it starts (through the setting's environment variable).
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/os/settings.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace ipctest {

class RuntimeFolder {
 public:
  RuntimeFolder() { os::OverrideSetting("runtime_dir", dir_ / "run"); }
  ~RuntimeFolder() { os::OverrideSetting("runtime_dir", std::nullopt); }
  RuntimeFolder(const RuntimeFolder&) = delete;
  RuntimeFolder& operator=(const RuntimeFolder&) = delete;

  std::string path() const { return dir_ / "run"; }
  std::vector<std::string> ChildEnvironment() const {
    return {os::SettingEnvName("runtime_dir") + "=" + path()};
  }

 private:
  testsupport::TempDir dir_;
};

// Starts the helper program in one of its modes.
inline std::vector<std::string> HelperArgs(std::vector<std::string> mode_and_args) {
  mode_and_args.insert(mode_and_args.begin(), OM_IPC_HELPER);
  return mode_and_args;
}

}  // namespace ipctest
