// The file sink of a download: the bytes of a transfer go to one file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "foundation/curlWarper.h"
#include "platform/os/folder_files.h"

// Open creates or truncates the file; every attempt of a transfer opens it
// anew and so starts from byte 0. The file is opened in its folder without
// following a link at its name: a link, a folder or any other file that is
// no plain one is refused (logged), so nothing outside the folder is ever
// written. A file that cannot be opened, or a write that does not take every
// byte, makes Write answer -1, which aborts the transfer: data that was not
// written must never count as downloaded. OnProgress goes on (0); subclasses
// watch the progress.
class CFileDownloadSink : public IZuDownloadFile {
 public:
  explicit CFileDownloadSink(std::u16string path = {});
  ~CFileDownloadSink() override;
  CFileDownloadSink(const CFileDownloadSink&) = delete;
  CFileDownloadSink& operator=(const CFileDownloadSink&) = delete;

  bool Open() override;
  void Seek(long long position) override;
  int Write(const void* data, std::size_t length) override;
  void Close() override;
  int OnProgress(int reserved, double fraction) override;

  const std::u16string& path() const { return path_; }
  void set_path(std::u16string path) { path_ = std::move(path); }
  // The size the transfer will write, when known (the probed size; a small
  // bound for pictures): the write buffer is sized to it, at most 16 KiB.
  void set_expected_size(std::uint64_t bytes) { expected_size_ = bytes; }
  // The write buffer an open file gets for `expected` bytes (0: unknown).
  static std::size_t WriteBufferFor(std::uint64_t expected);
  // True when the last Open failed or a write or the close lost data.
  bool failed() const { return failed_; }
  long long written() const { return written_; }
  // The file the last successful Open made or truncated (held, so that
  // nothing else can pass for it), if any.
  os::HeldFile TakeWrittenFile() { return std::move(written_file_); }
  // Removes that file (closed first), when its name still stands for it.
  void RemoveWrittenFile();

 private:
  std::u16string path_;
  std::unique_ptr<char[]> buffer_;  // the open file's write buffer, freed when it closes
  std::uint64_t expected_size_ = 0;
  FILE* file_ = nullptr;
  bool failed_ = false;
  long long written_ = 0;
  os::HeldFile written_file_;
};

// A sink that appends the bytes to a string the caller owns (small
// configuration downloads); it never aborts a transfer.
class CDownLoadToMemFile : public IZuDownloadFile {
 public:
  explicit CDownLoadToMemFile(std::string* bytes) : bytes_(bytes) {}
  bool Open() override { return false; }
  void Seek(long long) override {}
  int Write(const void* data, std::size_t length) override;
  void Close() override {}
  int OnProgress(int, double) override { return 0; }

 private:
  std::string* bytes_;
};
