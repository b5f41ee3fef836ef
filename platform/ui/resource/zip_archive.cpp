/*
 * Reads entries of a zip archive held in memory. Open gives minizip a set of file callbacks that
 * work on the byte buffer, then walks the directory once and records each entry's position under a
 * normalised name. Read looks the name up, jumps to that position and unpacks the entry. The
 * buffer is not copied, so the caller must keep it alive and unchanged as long as the archive.
 */
#include "platform/ui/resource/zip_archive.h"

#include <minizip/unzip.h>

#include <cstring>

#include "platform/log/log.h"

namespace ui {
namespace {

struct MemoryStream {
  const unsigned char* data;
  size_t size;
  size_t pos;
};

// The file name is ignored; opaque points at the archive's pair of address and size. MemClose
// deletes the stream made here.
voidpf ZCALLBACK MemOpen(voidpf opaque, const char*, int) {
  auto* memory = static_cast<std::pair<const unsigned char*, size_t>*>(opaque);
  return new MemoryStream{memory->first, memory->second, 0};
}

uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* s = static_cast<MemoryStream*>(stream);
  // MemSeek never lets pos pass size, so this cannot wrap. With 100 bytes and pos 90, a request
  // for 32 copies 10.
  size_t left = s->size - s->pos;
  size_t n = size < left ? size : left;
  std::memcpy(buf, s->data + s->pos, n);
  s->pos += n;
  return static_cast<uLong>(n);
}

uLong ZCALLBACK MemWrite(voidpf, voidpf, const void*, uLong) { return 0; }

long ZCALLBACK MemTell(voidpf, voidpf stream) { return static_cast<long>(static_cast<MemoryStream*>(stream)->pos); }

long ZCALLBACK MemSeek(voidpf, voidpf stream, uLong offset, int origin) {
  auto* s = static_cast<MemoryStream*>(stream);
  size_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = s->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = s->size; break;
    default: return -1;
  }
  // Seeking to the very end is allowed, one byte further is refused, and a refused seek leaves the
  // position as it was.
  if (base + offset > s->size) return -1;
  s->pos = base + offset;
  return 0;
}

int ZCALLBACK MemClose(voidpf, voidpf stream) {
  delete static_cast<MemoryStream*>(stream);
  return 0;
}

int ZCALLBACK MemError(voidpf, voidpf) { return 0; }

}  // namespace

ZipArchive::~ZipArchive() {
  // Closing also runs MemClose, which frees the stream. The handle is null when Open gave up
  // before storing it.
  if (unz_) unzClose(static_cast<unzFile>(unz_));
}

// Makes lookups ignore ASCII case and the slash style: "Theme\Main.XML" becomes "theme/main.xml".
// Other bytes stay as they are, so Open, Contains and Read must all go through here.
std::string ZipArchive::Key(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

std::unique_ptr<ZipArchive> ZipArchive::Open(const void* data, size_t size, const std::string& password) {
  if (!data || size == 0) {
    logkit::Error("skin archive: no bytes");
    return nullptr;
  }
  std::unique_ptr<ZipArchive> archive(new ZipArchive());
  archive->memory_ = std::make_unique<std::pair<const unsigned char*, size_t>>(
      static_cast<const unsigned char*>(data), size);
  zlib_filefunc_def funcs{};
  funcs.zopen_file = MemOpen;
  funcs.zread_file = MemRead;
  funcs.zwrite_file = MemWrite;
  funcs.ztell_file = MemTell;
  funcs.zseek_file = MemSeek;
  funcs.zclose_file = MemClose;
  funcs.zerror_file = MemError;
  // minizip copies the callback table, so funcs may be local, but the pair behind opaque is kept
  // by the archive.
  funcs.opaque = archive->memory_.get();
  unzFile unz = unzOpen2("memory", &funcs);
  if (!unz) {
    logkit::Error("skin archive: not a readable zip archive ({} bytes)", size);
    return nullptr;
  }
  archive->unz_ = unz;
  archive->password_ = password;
  for (int rc = unzGoToFirstFile(unz); rc == UNZ_OK; rc = unzGoToNextFile(unz)) {
    char name[1024];
    unz_file_info info;
    if (unzGetCurrentFileInfo(unz, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) continue;
    unz_file_pos pos;
    if (unzGetFilePos(unz, &pos) != UNZ_OK) continue;
    // Of two names with the same key, the later entry in the directory wins.
    archive->entries_[Key(name)] = Position{pos.pos_in_zip_directory, pos.num_of_file};
  }
  return archive;
}

bool ZipArchive::Contains(const std::string& name) const { return entries_.count(Key(name)) > 0; }

bool ZipArchive::Read(const std::string& name, std::string& bytes) const {
  auto it = entries_.find(Key(name));
  if (it == entries_.end()) return false;
  // The minizip handle has one current entry and one read position, so everything from the jump to
  // the close must be done by one thread at a time.
  std::lock_guard<std::mutex> lock(mutex_);
  unzFile unz = static_cast<unzFile>(unz_);
  unz_file_pos pos{it->second.pos_in_zip_directory, it->second.num_of_file};
  if (unzGoToFilePos(unz, &pos) != UNZ_OK) return false;
  unz_file_info info;
  if (unzGetCurrentFileInfo(unz, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  int rc = password_.empty() ? unzOpenCurrentFile(unz) : unzOpenCurrentFilePassword(unz, password_.c_str());
  if (rc != UNZ_OK) {
    logkit::Error("skin archive: cannot open entry {} ({})", name, rc);
    return false;
  }
  bytes.resize(info.uncompressed_size);
  size_t done = 0;
  // One call may deliver less than was asked for, so reading goes on until the size from the
  // directory is reached; zero or a negative result ends it early. An empty entry skips the loop
  // and succeeds.
  while (done < bytes.size()) {
    int n = unzReadCurrentFile(unz, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // For an entry read to its end, closing reports a checksum mismatch, so its result counts as
  // much as the length. The bytes are then cleared, so damaged content never reaches the caller.
  int close_rc = unzCloseCurrentFile(unz);
  if (done != bytes.size() || close_rc != UNZ_OK) {
    logkit::Error("skin archive: entry {} is damaged", name);
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace ui
