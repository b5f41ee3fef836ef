#include "platform/os/shared_memory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/os/layer_log.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/own_files.h"
#include "platform/os/runtime_dir.h"
#include "platform/os/text.h"
#include "platform/os/unix_socket.h"

namespace os {
namespace {

constexpr std::uint64_t kAllocationGranularity = 64 * 1024;

struct BlockFiles {
  std::string folder;
  std::string data;
  std::string lock;
};

std::optional<BlockFiles> FilesOf(std::u16string_view name) {
  for (std::u16string_view prefix : {u"Local\\", u"Global\\"}) {
    if (name.size() > prefix.size() && EqualsNoCase(name.substr(0, prefix.size()), prefix)) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  auto folder = RuntimeSubdir("shm");
  if (!folder) return std::nullopt;
  std::string base = *folder + "/" + EscapeNameForHost(name);
  return BlockFiles{*folder, base + ".mem", base + ".lock"};
}

int OpenPrivate(const std::string& path, int flags) { return OpenOwnFile(path, flags | O_RDWR); }

// Holds the folder's guard lock while alive.
class Guard {
 public:
  explicit Guard(const std::string& folder) : fd_(OpenPrivate(folder + "/.guard", O_CREAT)) {
    if (fd_ && !FlockWithin(fd_.get(), LOCK_EX, LockWaitBoundMs(), folder + "/.guard")) fd_.Reset();
  }
  explicit operator bool() const { return static_cast<bool>(fd_); }

 private:
  UniqueFd fd_;
};

bool NoLiveHolder(int lock_fd) { return ::flock(lock_fd, LOCK_EX | LOCK_NB) == 0; }

// A holder that cannot get its share within the bound does not open the block.
bool TakeSharedHold(int lock_fd, const std::string& what) {
  return FlockWithin(lock_fd, LOCK_SH, LockWaitBoundMs(), what);
}

class SharedBlock : public KernelObject {
 public:
  SharedBlock(std::optional<BlockFiles> files, UniqueFd data, UniqueFd lock, std::uint64_t size,
              bool writable)
      : files_(std::move(files)),
        data_(std::move(data)),
        lock_(std::move(lock)),
        size_(size),
        writable_(writable) {}

  ~SharedBlock() override {
    if (!files_) return;
    Guard guard(files_->folder);
    lock_.Reset();  // our hold goes first, so that the test below sees only the others
    UniqueFd probe(OpenPrivate(files_->lock, 0));
    if (guard && probe && NoLiveHolder(probe.get())) {
      ::unlink(files_->data.c_str());
      ::unlink(files_->lock.c_str());
    }
  }

  int data_fd() const { return data_.get(); }
  std::uint64_t size() const { return size_; }
  bool writable() const { return writable_; }

 private:
  std::optional<BlockFiles> files_;  // none for an unnamed block
  UniqueFd data_;
  UniqueFd lock_;
  std::uint64_t size_;
  bool writable_;
};

struct View {
  std::shared_ptr<SharedBlock> block;
  std::size_t length;
};

struct ViewTable {
  std::mutex lock;
  std::map<const void*, View> by_address;
};

ViewTable& Views() {
  static auto* table = new ViewTable;
  return *table;
}

HANDLE Failed(DWORD error) {
  SetLastError(error);
  return nullptr;
}

HANDLE FailedErrno(const char* what, const std::string& path) {
  int err = errno;
  os::layer_log::Error("shared memory {}: {}: {}", path, what, std::strerror(err));
  return Failed(WinErrorFromErrno(err));
}

// Opens the block whose files these are, or (with `create_size`) creates it
// when there is no live one. `existed` tells which happened.
HANDLE OpenOrCreate(const BlockFiles& files, std::optional<std::uint64_t> create_size,
                    bool writable, bool& existed) {
  Guard guard(files.folder);
  if (!guard) return FailedErrno("guard", files.folder);
  UniqueFd lock(OpenPrivate(files.lock, O_CREAT));
  if (!lock) return FailedErrno("lock file", files.lock);
  existed = !NoLiveHolder(lock.get());
  UniqueFd data;
  std::uint64_t size = 0;
  if (existed) {
    data.Reset(OpenPrivate(files.data, 0));
    struct stat st {};
    if (!data || ::fstat(data.get(), &st) != 0) return FailedErrno("open", files.data);
    size = static_cast<std::uint64_t>(st.st_size);
  } else {
    // Left by holders that died, if anything.
    ::unlink(files.data.c_str());
    if (!create_size) {
      ::unlink(files.lock.c_str());
      return Failed(ERROR_FILE_NOT_FOUND);
    }
    data.Reset(OpenPrivate(files.data, O_CREAT | O_EXCL));
    if (!data) return FailedErrno("create", files.data);
    if (::ftruncate(data.get(), static_cast<off_t>(*create_size)) != 0) {
      HANDLE failed = FailedErrno("size", files.data);
      ::unlink(files.data.c_str());
      return failed;
    }
    size = *create_size;
  }
  if (!TakeSharedHold(lock.get(), files.lock)) return Failed(ERROR_TIMEOUT);
  return NewHandle(std::make_shared<SharedBlock>(files, std::move(data), std::move(lock), size,
                                                 writable));
}

}  // namespace
}  // namespace os

HANDLE CreateFileMappingW(HANDLE file, void*, DWORD protect, DWORD size_high, DWORD size_low,
                          LPCWSTR name) {
  std::uint64_t size = (static_cast<std::uint64_t>(size_high) << 32) | size_low;
  DWORD page = protect & 0xFF;
  if (file != INVALID_HANDLE_VALUE || size == 0 || (page != PAGE_READWRITE && page != PAGE_READONLY)) {
    os::layer_log::Error("CreateFileMappingW: only paging-file blocks of a non-zero size are offered");
    return os::Failed(ERROR_INVALID_PARAMETER);
  }
  bool writable = page == PAGE_READWRITE;
  if (!name) {
    os::UniqueFd data(::memfd_create("unnamed mapping", MFD_CLOEXEC));
    if (!data || ::ftruncate(data.get(), static_cast<off_t>(size)) != 0)
      return os::FailedErrno("unnamed block", "memfd");
    SetLastError(ERROR_SUCCESS);
    return os::NewHandle(std::make_shared<os::SharedBlock>(std::nullopt, std::move(data),
                                                           os::UniqueFd(), size, writable));
  }
  auto files = os::FilesOf(name);
  if (!files) return nullptr;
  bool existed = false;
  HANDLE handle = os::OpenOrCreate(*files, size, writable, existed);
  if (handle) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenFileMappingW(DWORD access, BOOL, LPCWSTR name) {
  if (!name) return os::Failed(ERROR_INVALID_PARAMETER);
  auto files = os::FilesOf(name);
  if (!files) return nullptr;
  bool existed = false;
  bool writable = (access & FILE_MAP_WRITE) != 0;
  return os::OpenOrCreate(*files, std::nullopt, writable, existed);
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offset_high, DWORD offset_low,
                     SIZE_T bytes) {
  auto block = os::ObjectAs<os::SharedBlock>(mapping);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::uint64_t offset = (static_cast<std::uint64_t>(offset_high) << 32) | offset_low;
  if (offset % os::kAllocationGranularity != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  bool write = (access & FILE_MAP_WRITE) != 0;
  if (offset >= block->size() || bytes > block->size() - offset || (write && !block->writable())) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::size_t length = bytes ? bytes : static_cast<std::size_t>(block->size() - offset);
  int protection = PROT_READ | (write ? PROT_WRITE : 0);
  void* address = ::mmap(nullptr, length, protection, MAP_SHARED, block->data_fd(),
                         static_cast<off_t>(offset));
  if (address == MAP_FAILED) {
    int err = errno;
    os::layer_log::Error("MapViewOfFile: {}", std::strerror(err));
    SetLastError(os::WinErrorFromErrno(err));
    return nullptr;
  }
  auto& views = os::Views();
  std::lock_guard<std::mutex> guard(views.lock);
  views.by_address[address] = os::View{std::move(block), length};
  return address;
}

BOOL UnmapViewOfFile(LPCVOID address) {
  std::shared_ptr<os::SharedBlock> released;  // the block may go here, outside the table lock
  {
    auto& views = os::Views();
    std::lock_guard<std::mutex> guard(views.lock);
    auto it = views.by_address.find(address);
    if (it == views.by_address.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    ::munmap(const_cast<void*>(address), it->second.length);
    released = std::move(it->second.block);
    views.by_address.erase(it);
  }
  return TRUE;
}
