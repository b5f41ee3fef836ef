#include "platform/os/file_sharing.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/os/last_error.h"
#include "platform/os/text.h"

namespace os {
namespace {

// What an access mask asks for, as the share bits that must allow it.
constexpr DWORD kRead = FILE_SHARE_READ, kWrite = FILE_SHARE_WRITE, kDelete = FILE_SHARE_DELETE;

DWORD Wants(DWORD access) {
  constexpr DWORD kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u,
                  kGenericExecute = 0x20000000u, kGenericAll = 0x10000000u;
  constexpr DWORD kReadData = 0x1, kWriteData = 0x2, kAppendData = 0x4, kExecute = 0x20,
                  kDeleteAccess = 0x10000;
  DWORD wants = 0;
  if (access & (kGenericRead | kGenericExecute | kGenericAll | kReadData | kExecute)) wants |= kRead;
  if (access & (kGenericWrite | kGenericAll | kWriteData | kAppendData)) wants |= kWrite;
  if (access & (kGenericAll | kDeleteAccess)) wants |= kDelete;
  return wants;
}

struct Claim {
  unsigned id;
  DWORD wants;
  DWORD share;
};

struct Claims {
  std::mutex lock;
  std::map<std::string, std::vector<Claim>> by_file;
  unsigned next_id = 1;
};

Claims& AllClaims() {
  static auto* claims = new Claims;
  return *claims;
}

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// The file's real path, folded to upper case; for a file that does not exist
// yet, its folder's real path and its name.
std::string FileKey(const std::string& host_path) {
  std::string real = RealPath(host_path);
  if (real.empty()) {
    auto slash = host_path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : host_path.substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
    std::string real_folder = RealPath(folder);
    real = (real_folder.empty() ? folder : real_folder) + "/" + name;
  }
  return Utf16ToUtf8(Upcase(Utf8ToUtf16(real)));
}

}  // namespace

std::unique_ptr<ShareClaim> ShareClaim::Take(const std::string& host_path, DWORD access, DWORD share) {
  Claim mine{0, Wants(access), share & (kRead | kWrite | kDelete)};
  std::string key = FileKey(host_path);
  std::unique_ptr<ShareClaim> claim(new ShareClaim);
  // An open without read, write or delete access (attributes only) takes
  // part in no share check, as on Windows.
  if (mine.wants == 0) return claim;
  auto& claims = AllClaims();
  std::lock_guard<std::mutex> guard(claims.lock);
  auto& held = claims.by_file[key];
  for (const Claim& other : held) {
    if ((mine.wants & ~other.share) || (other.wants & ~mine.share)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return nullptr;
    }
  }
  mine.id = claims.next_id++;
  held.push_back(mine);
  claim->key_ = std::move(key);
  claim->id_ = mine.id;
  return claim;
}

ShareClaim::~ShareClaim() {
  if (id_ == 0) return;
  auto& claims = AllClaims();
  std::lock_guard<std::mutex> guard(claims.lock);
  auto it = claims.by_file.find(key_);
  if (it == claims.by_file.end()) return;
  std::erase_if(it->second, [this](const Claim& c) { return c.id == id_; });
  if (it->second.empty()) claims.by_file.erase(it);
}

bool DeletionAllowed(const std::string& host_path) {
  auto& claims = AllClaims();
  std::string key = FileKey(host_path);
  std::lock_guard<std::mutex> guard(claims.lock);
  auto it = claims.by_file.find(key);
  if (it == claims.by_file.end()) return true;
  for (const Claim& other : it->second) {
    if (!(other.share & kDelete)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    }
  }
  return true;
}

}  // namespace os
