// A fresh temporary folder for one test, removed with its content afterwards
// (kept, and named, when a test of the process failed). In a test program the
// temporary folder is the process's own (own_home.cpp), so even a folder made
// for the whole process and never destroyed goes with the process.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/kept_on_failure.h"

namespace testsupport {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "om-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    path_ = made ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty() && !KeptForALook(path_)) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace testsupport
