// A temporary prefix folder that `C:\` stands for during one test.
#pragma once

#include <optional>
#include <string>

#include "platform/os/settings.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class TempPrefix {
 public:
  TempPrefix() { os::OverrideSetting("prefix", dir_.path()); }
  ~TempPrefix() { os::OverrideSetting("prefix", std::nullopt); }
  TempPrefix(const TempPrefix&) = delete;
  TempPrefix& operator=(const TempPrefix&) = delete;

  const std::string& host() const { return dir_.path(); }
  std::string operator/(const std::string& name) const { return dir_ / name; }

 private:
  TempDir dir_;
};

}  // namespace testsupport
