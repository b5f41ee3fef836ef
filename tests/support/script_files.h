// Small scripts named like Windows programs, for tests that start real processes.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/wait_until.h"

namespace testsupport {

// Without the execute bit, as a downloaded installer would be.
inline void WriteScript(const std::string& host, const std::string& body, const char* shell = "/bin/sh") {
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream(host) << "#!" << shell << "\n" << body << "\n";
  chmod(host.c_str(), 0644);
}

inline std::string ReadText(const std::string& host) {
  std::ifstream in(host);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of a text file (none when it is missing).
inline std::vector<std::string> ReadLines(const std::string& host) {
  std::vector<std::string> lines;
  std::ifstream in(host);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Waits until the file is there with something in it: a writer that does
// not write through a temporary name (a stand-in's log, a crash report) makes
// the file before it writes, so a file that merely exists may still be empty.
inline bool WaitForFile(const std::string& host) {
  return WaitUntil([&] {
    std::error_code error;
    return std::filesystem::file_size(host, error) > 0 && !error;
  });
}

// A script body that writes its arguments, each in brackets, to a file.
inline std::string RecordArgs(const std::string& host_file) {
  return "for a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + host_file + ".part' && mv '" + host_file +
         ".part' '" + host_file + "'";
}

}  // namespace testsupport
