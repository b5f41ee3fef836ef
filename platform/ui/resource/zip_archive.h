// A zip archive read from a buffer in memory (the bytes stay the caller's).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace ui {

class ZipArchive {
 public:
  ~ZipArchive();
  // Null when the bytes are not a readable zip archive.
  static std::unique_ptr<ZipArchive> Open(const void* data, size_t size, const std::string& password);

  // Entry names compare ignoring ASCII case, with '\' counting as '/'.
  bool Contains(const std::string& name) const;
  bool Read(const std::string& name, std::string& bytes) const;
  size_t EntryCount() const { return entries_.size(); }

 private:
  struct Position {
    unsigned long pos_in_zip_directory;
    unsigned long num_of_file;
  };
  ZipArchive() = default;
  static std::string Key(const std::string& name);

  // What the open callback reads: the caller's bytes and their size.
  std::unique_ptr<std::pair<const unsigned char*, size_t>> memory_;
  void* unz_ = nullptr;
  std::string password_;
  std::map<std::string, Position> entries_;
  mutable std::mutex mutex_;
};

}  // namespace ui
