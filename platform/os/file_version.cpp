#include "platform/os/file_version.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/layer_log.h"
#include "platform/os/files.h"
#include "platform/os/last_error.h"
#include "platform/os/text.h"

#ifndef ERROR_RESOURCE_DATA_NOT_FOUND
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#endif
#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif

namespace os {
namespace {

constexpr DWORD kVersionResourceType = 16;  // RT_VERSION
// Version blocks are small; a larger claim is a damaged file.
constexpr DWORD kMaxVersionBlock = 1 << 20;

// Bounds-checked little-endian reads over the file's bytes: every offset in
// a PE file is outside input.
class Bytes {
 public:
  explicit Bytes(std::string_view data) : data_(data) {}
  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= data_.size() && count <= data_.size() - offset;
  }
  std::optional<std::uint32_t> U16(std::size_t offset) const {
    if (!Has(offset, 2)) return std::nullopt;
    return Byte(offset) | (Byte(offset + 1) << 8);
  }
  std::optional<std::uint32_t> U32(std::size_t offset) const {
    if (!Has(offset, 4)) return std::nullopt;
    return Byte(offset) | (Byte(offset + 1) << 8) | (Byte(offset + 2) << 16) | (Byte(offset + 3) << 24);
  }
  std::string_view Slice(std::size_t offset, std::size_t count) const { return data_.substr(offset, count); }

 private:
  std::uint32_t Byte(std::size_t at) const { return static_cast<unsigned char>(data_[at]); }
  std::string_view data_;
};

class PeImage {
 public:
  explicit PeImage(std::string_view data) : bytes_(data) {}

  // The version block's bytes, or nothing when the file has none.
  std::optional<std::string_view> VersionBlock() {
    if (!ReadHeaders()) return std::nullopt;
    auto root = FileOffset(resource_rva_);
    if (!root) return std::nullopt;
    // Type, then name, then language: the first entry of each level below
    // RT_VERSION, as the loader's default lookup takes.
    auto names = Child(*root, *root, kVersionResourceType, true);
    if (!names || !names->subdirectory) return std::nullopt;
    auto languages = Child(*root, names->offset, 0, false);
    if (!languages || !languages->subdirectory) return std::nullopt;
    auto entry = Child(*root, languages->offset, 0, false);
    if (!entry || entry->subdirectory) return std::nullopt;
    auto rva = bytes_.U32(entry->offset);
    auto size = bytes_.U32(entry->offset + 4);
    if (!rva || !size || *size == 0 || *size > kMaxVersionBlock) return std::nullopt;
    auto offset = FileOffset(*rva);
    if (!offset || !bytes_.Has(*offset, *size)) return std::nullopt;
    return bytes_.Slice(*offset, *size);
  }

 private:
  bool ReadHeaders() {
    if (bytes_.U16(0) != 0x5A4Du) return false;  // "MZ"
    auto pe = bytes_.U32(0x3C);
    if (!pe || bytes_.U32(*pe) != 0x00004550u) return false;  // "PE\0\0"
    const std::size_t coff = *pe + 4;
    auto section_count = bytes_.U16(coff + 2);
    auto optional_size = bytes_.U16(coff + 16);
    if (!section_count || !optional_size) return false;
    const std::size_t optional = coff + 20;
    auto magic = bytes_.U16(optional);
    if (!magic) return false;
    std::size_t directories = 0;
    std::size_t count_at = 0;
    if (*magic == 0x10B) {
      count_at = optional + 92;
      directories = optional + 96;
    } else if (*magic == 0x20B) {
      count_at = optional + 108;
      directories = optional + 112;
    } else {
      return false;
    }
    auto directory_count = bytes_.U32(count_at);
    if (!directory_count || *directory_count < 3) return false;
    auto rva = bytes_.U32(directories + 2 * 8);
    auto size = bytes_.U32(directories + 2 * 8 + 4);
    if (!rva || !size || *rva == 0 || *size == 0) return false;
    resource_rva_ = *rva;
    sections_at_ = optional + *optional_size;
    section_count_ = *section_count;
    return true;
  }

  std::optional<std::size_t> FileOffset(std::uint32_t rva) const {
    for (std::size_t i = 0; i < section_count_; ++i) {
      const std::size_t at = sections_at_ + i * 40;
      auto virtual_size = bytes_.U32(at + 8);
      auto virtual_address = bytes_.U32(at + 12);
      auto raw_size = bytes_.U32(at + 16);
      auto raw_offset = bytes_.U32(at + 20);
      if (!virtual_size || !virtual_address || !raw_size || !raw_offset) return std::nullopt;
      const std::uint64_t span = std::max(*virtual_size, *raw_size);
      if (rva >= *virtual_address && rva - *virtual_address < span) {
        const std::uint64_t delta = rva - *virtual_address;
        if (delta >= *raw_size) return std::nullopt;
        return static_cast<std::size_t>(*raw_offset + delta);
      }
    }
    return std::nullopt;
  }

  struct Target {
    std::size_t offset;  // in the file
    bool subdirectory;   // else a data entry
  };

  // The entry of a resource directory: with `by_id`, the one with that id,
  // else the first. The lookup has a fixed depth, so a damaged tree cannot
  // make it loop.
  std::optional<Target> Child(std::size_t root, std::size_t directory, std::uint32_t id, bool by_id) const {
    auto named = bytes_.U16(directory + 12);
    auto ids = bytes_.U16(directory + 14);
    if (!named || !ids) return std::nullopt;
    const std::size_t total = *named + *ids;
    for (std::size_t i = 0; i < total; ++i) {
      const std::size_t entry = directory + 16 + i * 8;
      auto name = bytes_.U32(entry);
      auto target = bytes_.U32(entry + 4);
      if (!name || !target) return std::nullopt;
      if (by_id && (*name & 0x80000000u || *name != id)) continue;
      const std::size_t offset = root + (*target & 0x7FFFFFFFu);
      if (!bytes_.Has(offset, 16)) return std::nullopt;  // a directory header or a data entry
      return Target{offset, (*target & 0x80000000u) != 0};
    }
    return std::nullopt;
  }

  Bytes bytes_;
  std::uint32_t resource_rva_ = 0;
  std::size_t sections_at_ = 0;
  std::size_t section_count_ = 0;
};

// The version block of a file, read whole; the error is set when there is none.
std::optional<std::string> ReadVersionBlock(LPCWSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  std::string data;
  if (!ReadWholeFile(path, data)) return std::nullopt;
  auto block = PeImage(data).VersionBlock();
  if (!block) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return std::nullopt;
  }
  return std::string(*block);
}

// The VS_FIXEDFILEINFO inside a version block: after the header (three
// words), the key "VS_VERSION_INFO" with its zero, and padding to 4 bytes.
std::optional<std::size_t> FixedInfoOffset(std::string_view block) {
  Bytes bytes(block);
  auto length = bytes.U16(0);
  auto value_length = bytes.U16(2);
  if (!length || !value_length || *length > block.size() || *value_length < sizeof(VS_FIXEDFILEINFO))
    return std::nullopt;
  static constexpr std::u16string_view kKey = u"VS_VERSION_INFO";
  std::size_t at = 6;
  for (char16_t c : kKey) {
    if (bytes.U16(at) != static_cast<std::uint32_t>(c)) return std::nullopt;
    at += 2;
  }
  if (bytes.U16(at) != 0u) return std::nullopt;
  at = (at + 2 + 3) & ~std::size_t{3};
  if (!bytes.Has(at, sizeof(VS_FIXEDFILEINFO)) || bytes.U32(at) != VS_FFI_SIGNATURE) return std::nullopt;
  return at;
}

}  // namespace
}  // namespace os

DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle) {
  if (handle) *handle = 0;
  auto block = os::ReadVersionBlock(path);
  if (!block) return 0;
  return static_cast<DWORD>(block->size());
}

BOOL GetFileVersionInfoW(LPCWSTR path, DWORD /*handle*/, DWORD size, LPVOID data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto block = os::ReadVersionBlock(path);
  if (!block) return FALSE;
  std::memcpy(data, block->data(), std::min<std::size_t>(size, block->size()));
  if (size < block->size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR sub_block, LPVOID* buffer, UINT* length) {
  if (!block || !sub_block || !buffer || !length) return FALSE;
  if (std::u16string_view(sub_block) != u"\\") {
    os::layer_log::Info("os: VerQueryValueW serves only the root block, not {}", os::Utf16ToUtf8(sub_block));
    return FALSE;
  }
  const auto* bytes = static_cast<const char*>(block);
  const std::size_t total = static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8);
  auto offset = os::FixedInfoOffset(std::string_view(bytes, total));
  if (!offset) return FALSE;
  *buffer = const_cast<char*>(bytes + *offset);
  *length = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}
