#include "cef/downloads/file_sink.h"

#include <cerrno>
#include <cstring>

#include "platform/log/log.h"
#include "platform/os/text.h"

namespace {

// Whole writes of one TLS record's size: the network's chunks gather into one
// system call each instead of two, and no write is larger. A write makes
// the kernel take page-cache folios of its size; large ones come from large
// free blocks, which a virtual machine that hands its free memory back to
// its host (free page reporting) must have faulted in again page by page.
// There, 1 MiB writes cost twice the kernel time of 16 KiB ones (curl, too,
// writes one record at a time). A smaller file needs no more than its own
// size.
constexpr std::size_t kLargestWriteBuffer = 16 * 1024;
constexpr std::size_t kSmallestWriteBuffer = 4096;
// A transfer of unknown size.
constexpr std::size_t kDefaultWriteBuffer = kLargestWriteBuffer;

}  // namespace

CFileDownloadSink::CFileDownloadSink(std::u16string path) : path_(std::move(path)) {}

CFileDownloadSink::~CFileDownloadSink() { Close(); }

std::size_t CFileDownloadSink::WriteBufferFor(std::uint64_t expected) {
  if (expected == 0) return kDefaultWriteBuffer;
  if (expected >= kLargestWriteBuffer) return kLargestWriteBuffer;
  std::size_t rounded = (static_cast<std::size_t>(expected) + kSmallestWriteBuffer - 1) / kSmallestWriteBuffer *
                        kSmallestWriteBuffer;
  return rounded < kSmallestWriteBuffer ? kSmallestWriteBuffer : rounded;
}

bool CFileDownloadSink::Open() {
  Close();
  failed_ = false;
  written_ = 0;
  os::FolderFileStatus status = os::OpenFolderFileForWriting(path_, &file_, &written_file_);
  if (status != os::FolderFileStatus::kOpened) {
    file_ = nullptr;
    failed_ = true;
    if (status == os::FolderFileStatus::kRefused)
      logkit::Error("download: {} is a link, a folder or another file that is no plain one; nothing written",
                    os::Utf16ToUtf8(path_));
    else
      logkit::Error("download: cannot open {} for writing ({})", os::Utf16ToUtf8(path_), std::strerror(errno));
    return false;
  }
  // The C library takes the size only together with a buffer: with none
  // it keeps its own of one disk block, two system calls per network chunk.
  std::size_t size = WriteBufferFor(expected_size_);
  buffer_ = std::make_unique<char[]>(size);
  std::setvbuf(file_, buffer_.get(), _IOFBF, size);
  return true;
}

void CFileDownloadSink::Seek(long long position) {
  if (file_) std::fseek(file_, static_cast<long>(position), SEEK_SET);
}

int CFileDownloadSink::Write(const void* data, std::size_t length) {
  if (!file_) return -1;
  if (length == 0) return 0;
  if (std::fwrite(data, 1, length, file_) != length) {
    failed_ = true;
    logkit::Error("download: short write to {}", os::Utf16ToUtf8(path_));
    return -1;
  }
  written_ += static_cast<long long>(length);
  return static_cast<int>(length);
}

void CFileDownloadSink::Close() {
  if (!file_) return;
  if (std::fclose(file_) != 0) {
    failed_ = true;
    logkit::Error("download: closing {} lost data", os::Utf16ToUtf8(path_));
  }
  file_ = nullptr;
  // A task waiting in a queue after its transfer holds no buffer.
  buffer_.reset();
}

int CFileDownloadSink::OnProgress(int, double) { return 0; }

void CFileDownloadSink::RemoveWrittenFile() {
  Close();
  if (written_file_.RemoveAt(path_)) written_file_.Release();
}

int CDownLoadToMemFile::Write(const void* data, std::size_t length) {
  if (bytes_ && data && length) bytes_->append(static_cast<const char*>(data), length);
  return 0;
}
