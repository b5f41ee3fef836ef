#include "tools/catalogue-server/recorder.h"

#include <cstdio>

#include "foundation/jsoncppRead.h"
#include "platform/log/log.h"

bool Recorder::Append(const Json::Value& record) {
  std::string line = WriteJsoncppCompact(record) + "\n";
  std::lock_guard<std::mutex> guard(lock_);
  // One write of the whole line, flushed before the lock is released, so a
  // reader never sees half a record.
  std::FILE* file = std::fopen(path_.c_str(), "ab");
  bool ok = file && std::fwrite(line.data(), 1, line.size(), file) == line.size();
  if (file && std::fclose(file) != 0) ok = false;
  if (!ok) logkit::Error("catalogue-server: cannot append to the record file {}", path_);
  return ok;
}
