// Windows share modes between the opens of one file in this process.
//
// Every open of a file holds a claim (its access and its share mode) for as
// long as its handle lives. A new open, or a deletion, that the claims do not
// allow fails with ERROR_SHARING_VIOLATION: a second writer of a file both
// opened with read sharing only, or a reader while a writer holds the file.
// Files are told apart by their real host path, ignoring case, so two
// spellings of one Windows path meet here.
#pragma once

#include <memory>
#include <string>

#include "platform/os/win_types.h"

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

namespace os {

class ShareClaim {
 public:
  // Nothing, with ERROR_SHARING_VIOLATION, when an existing claim on the same
  // file forbids this one.
  static std::unique_ptr<ShareClaim> Take(const std::string& host_path, DWORD access, DWORD share);
  ~ShareClaim();
  ShareClaim(const ShareClaim&) = delete;
  ShareClaim& operator=(const ShareClaim&) = delete;

 private:
  ShareClaim() = default;
  std::string key_;
  unsigned id_ = 0;
};

// False, with ERROR_SHARING_VIOLATION, when an open of the file does not share
// deletion.
bool DeletionAllowed(const std::string& host_path);

}  // namespace os
