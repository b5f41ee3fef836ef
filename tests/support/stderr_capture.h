// Captures what this process writes to standard error (the logging kit's
// destination until a log folder is set) while it lives.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/temp_dir.h"

namespace testsupport {

class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrCapture() { Stop(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // What was written so far, while the capture goes on.
  std::string Text() const {
    std::fflush(stderr);
    std::string text;
    if (std::FILE* in = std::fopen(path_.c_str(), "rb")) {
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
      std::fclose(in);
    }
    return text;
  }

  // Ends the capture and returns what was written.
  std::string Stop() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, 2);
      ::close(saved_);
      saved_ = -1;
      std::FILE* in = std::fopen(path_.c_str(), "rb");
      if (in) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text_.append(buffer, n);
        std::fclose(in);
      }
    }
    return text_;
  }

 private:
  TempDir dir_;
  std::string path_ = dir_ / "stderr.txt";
  int saved_ = -1;
  std::string text_;
};

}  // namespace testsupport
