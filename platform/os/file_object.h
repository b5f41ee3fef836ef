// The kernel object behind a file handle.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/os/file_sharing.h"
#include "platform/os/io_object.h"

namespace os {

class FileObject : public IoObject {
 public:
  // `fd` is owned. `replace_target`, when not empty, is the file that this
  // one's content replaces when the object goes (CREATE_ALWAYS), unless a
  // write failed; the fd is then an unnamed file (O_TMPFILE) or the named
  // sibling `temp_name`.
  FileObject(int fd, bool can_read, bool can_write, std::unique_ptr<ShareClaim> claim,
             std::string replace_target = {}, std::string temp_name = {});
  ~FileObject() override;

  bool Read(void* buffer, DWORD size, DWORD* done, DWORD timeout_ms) override;
  bool Write(const void* data, DWORD size, DWORD* done) override;

  int fd() const { return fd_; }

 private:
  void Replace();

  int fd_;
  bool can_read_;
  bool can_write_;
  std::unique_ptr<ShareClaim> claim_;
  std::string replace_target_;
  std::string temp_name_;
  // A failed write means the new content is incomplete: it must not replace
  // the old file.
  std::atomic<bool> write_failed_{false};
};

}  // namespace os
