#include "platform/os/find_state.h"

#include <mutex>
#include <vector>

#include "platform/os/fileapi.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"

namespace os {
namespace {

class FindObject : public KernelObject {
 public:
  explicit FindObject(std::vector<FolderEntry> entries) : entries_(std::move(entries)) {}
  const FolderEntry* Next() {
    std::lock_guard<std::mutex> guard(lock_);
    return next_ < entries_.size() ? &entries_[next_++] : nullptr;
  }

 private:
  std::mutex lock_;
  std::vector<FolderEntry> entries_;
  std::size_t next_ = 0;
};

}  // namespace

HANDLE StartFind(std::u16string_view pattern) {
  auto entries = ListMatching(pattern);
  if (!entries) return INVALID_HANDLE_VALUE;
  return NewHandle(std::make_shared<FindObject>(std::move(*entries)));
}

const FolderEntry* NextFound(HANDLE find) {
  auto object = ObjectAs<FindObject>(find);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const FolderEntry* entry = object->Next();
  if (!entry) SetLastError(ERROR_NO_MORE_FILES);
  return entry;
}

bool EndFind(HANDLE find) {
  if (!ObjectAs<FindObject>(find)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return CloseHandle(find);
}

}  // namespace os
