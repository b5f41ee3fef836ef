// The record file: every usage event and feedback the server received,
// decoded, one JSON object per line (UTF-8), appended in arrival order.
#pragma once

#include <json/json.h>

#include <mutex>
#include <string>

class Recorder {
 public:
  explicit Recorder(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  // Appends one line; false (logged) when the file cannot be written.
  bool Append(const Json::Value& record);

 private:
  std::mutex lock_;
  std::string path_;
};
